#pragma once
// The quote ticker: an endless strip of quote items (ident, then volume,
// last price, net and percent change on a second line, coloured by the
// direction of the change) that moves across the control on a 20 ms timer.
// The control knows nothing of feeds: its owner adds one item per symbol
// and pushes values into it. Each frame is composed in an off-screen
// picture and copied at once. The user can grab the strip and drag it; the
// direction of the drag becomes the scrolling direction.
//
// Invariant: FWidths holds each item's width and FTotal their sum, measured
// with the control's font and fields; an item or a setting that changes a
// width marks them stale, and they are measured again once, at the next
// step or paint, so a step never measures text.
#include "base/VdfTypes.h"
#include "platform/Colors.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QTimer;
class TQuoteTicker;

enum TQuoteTickerField : uint8_t {
    qtfPrice = 1,
    qtfVolume = 2,
    qtfNetChange = 4,
    qtfNetChangePercent = 8,
};
using TQuoteTickerFields = uint8_t;
inline constexpr TQuoteTickerFields qtfAll = qtfPrice | qtfVolume | qtfNetChange | qtfNetChangePercent;

class TScrollItem {
public:
    virtual ~TScrollItem() = default;
    // The width the item takes in the strip, measured with font.
    virtual int GetWidth(const QFont& font) const = 0;
    // Paints the item with rect's left-top corner as origin.
    virtual void Draw(QPainter& canvas, const QRect& rect) const = 0;
    TQuoteTicker* Ticker = nullptr;

protected:
    // Tells the ticker that the item's width may have changed.
    void Changed();
};

class TTextItem : public TScrollItem {
public:
    TTextItem(const QString& text, double last, double netChange, double percentChange, TPriceScale priceScale);

    // What the item shows: the symbol's name once known, else its key.
    const QString& Text() const { return FText; }
    // The ident the item is found by (the text it was made with).
    const QString& Key() const { return FKey; }
    void SetText(const QString& text);
    double PercentChange() const { return FPercentChange; }
    double NetChange() const { return FNetChange; }
    double Last() const { return FLast; }
    TPriceScale PriceScale() const { return FPriceScale; }
    int64_t Volume() const { return FVolume; }

    // The setters only store; the ticker shows the values at its next step.
    void SetLast(double value);
    void SetNetChange(double value);
    void SetPercentChange(double value);
    void SetPriceScale(TPriceScale value);
    void SetVolume(int64_t value);

    // 999, 10K, 2M.
    static QString FormatVolume(int64_t volume);
    // The texts the item shows for its fields ("+1.23", "-0.50%"); empty
    // when the field is hidden or has nothing to show.
    QString VolumeText(TQuoteTickerFields fields) const;
    QString PriceText() const;
    QString NetChangeText() const;
    QString PercentText(bool withSign) const;
    bool HasPrice() const { return FLast == FLast && FLast != 0; }

    int GetWidth(const QFont& font) const override;
    void Draw(QPainter& canvas, const QRect& rect) const override;

private:
    QString FText;
    QString FKey;
    double FPercentChange;
    double FNetChange;
    double FLast;
    TPriceScale FPriceScale;
    int64_t FVolume = 0;
};

class TQuoteTicker : public QWidget {
    Q_OBJECT
public:
    enum TScrollDirection { sdLeft, sdRight };
    // Milliseconds between two steps.
    static constexpr int StepInterval = 20;

    explicit TQuoteTicker(QWidget* parent = nullptr);
    ~TQuoteTicker() override;

    // ---- properties
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TScrollDirection Direction() const { return FDirection; }
    void SetDirection(TScrollDirection direction);
    bool Active() const { return FActive; }
    void SetActive(bool active);
    void SetTickerFont(const QFont& font);
    TColor SymbolColor = clYellow;
    TColor VolumeColor = clWhite;
    TColor UpColor = clLime;
    TColor DownColor = clRed;
    TColor StayColor = clGray; // kept; items do not use it
    int ScrollSpeed = 10;
    bool CommonColor = false;
    TQuoteTickerFields Fields() const { return FFields; }
    void SetFields(TQuoteTickerFields fields);

    // ---- items (owned)
    void AddItem(std::unique_ptr<TScrollItem> item);
    void DeleteItem(int index);
    void Clear();
    TScrollItem* GetItem(int index) const { return FItems[size_t(index)].get(); }
    int GetItemCount() const { return int(FItems.size()); }
    // The first text item whose key equals ident (case-sensitive).
    TTextItem* FindTextItem(const QString& ident) const;
    // Scrolls the strip so that item stands whole in view where it stays
    // longest: at the right end when the strip moves left, else at the left.
    void ShowItem(const TScrollItem* item);
    // The sum of the items' widths.
    int GetTotalWidth() const;
    // Marks the measured widths stale (items call it when they change).
    void ItemChanged() { FMeasured = false; }

    // The change colour of an item: UpColor above 0, else DownColor.
    TColor ChangeColor(double percentChange) const { return percentChange > 0 ? UpColor : DownColor; }

    // ---- scrolling
    int Offset() const { return FOffset; }
    // The pixels one step moves: ScrollSpeed div 10 + 1.
    int StepSize() const { return ScrollSpeed / 10 + 1; }
    // One step as the timer runs it; false when it was skipped.
    bool Step();
    bool Dragging() const { return FDragging; }
    bool TimerRunning() const;
    // The strip as painted now.
    QImage Grab();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Measure() const;
    void Compose();

    TColor FColor = clBlack;
    TScrollDirection FDirection = sdLeft;
    bool FActive = false;
    TQuoteTickerFields FFields = qtfAll;
    std::vector<std::unique_ptr<TScrollItem>> FItems;
    mutable std::vector<int> FWidths;
    mutable int FTotal = 0;
    mutable bool FMeasured = true;
    QPixmap FBitmap;
    QTimer* FTimer;
    int FOffset = 0;
    bool FPainting = false;
    bool FDragging = false;
    int FDownX = 0;
};
