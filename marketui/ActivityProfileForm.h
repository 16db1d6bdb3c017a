#pragma once
// The activity profile window: for one symbol and a range of days, one row
// per distinct traded price (highest first) with the volume traded at it,
// then one narrow cell per 30-minute bar whose range covers the price. A cell
// shows the letter of the bar's period of the session on the range's last
// day ("A" first), or the multiplication sign for bars of earlier days, and
// is coloured by period.
//
// It loads the bars, then the trades of the range from the symbol's feed; when
// the range ends today it keeps collecting live trades and merges them every
// 3 seconds. Registered as "TActivityProfileForm"; its workspace state is the
// workspace window's, then the attributes, then the symbol list.
#include "core/WindowIntf.h"
#include "core/WorkspaceForm.h"
#include "base/VdfTypes.h"
#include "marketui/ActivityProfileStorage.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QColor>
#include <QDate>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QTableView;
class QTimer;
class TDataFeedContainer;
class TSymbols;
struct THistoryData;
struct TSymbolInfo;
struct TTickData;

class TAPFAttributes : public TPersistent {
    Q_OBJECT
public:
    enum TAPFPaintType { ctNone, ctMonochrome, ctGrayScale, ctColorScale };
    Q_ENUM(TAPFPaintType)

private:
    Q_CLASSINFO("default:BkgColor", "0")
    Q_CLASSINFO("default:TextColor", "65280")
    Q_PROPERTY(TColor BkgColor READ GetBkgColor WRITE SetBkgColor)
    Q_PROPERTY(TColor TextColor MEMBER TextColor)
    Q_PROPERTY(bool ShowGrid MEMBER ShowGrid)
    Q_PROPERTY(bool ShowHint MEMBER ShowHint)
    Q_PROPERTY(bool HighlightBars MEMBER HighlightBars)
    Q_PROPERTY(bool HighlightPrices MEMBER HighlightPrices)
    Q_PROPERTY(TAPFPaintType PaintType MEMBER PaintType)
    // A date of the current day reads as 0, which the stream leaves out.
    Q_PROPERTY(double FirstDate READ GetStoredFirstDate WRITE SetFirstDate)
    Q_PROPERTY(double LastDate READ GetStoredLastDate WRITE SetLastDate)

public:
    explicit TAPFAttributes(QObject* parent = nullptr);

    TColor TextColor = clLime;
    bool ShowGrid = true;
    bool ShowHint = true;
    bool HighlightBars = true;
    bool HighlightPrices = true;
    TAPFPaintType PaintType = ctColorScale;
    TDateTime FirstDate = 0; // whole day
    TDateTime LastDate = 0;  // 23:59:59 of its day

    TColor GetBkgColor() const { return FBkgColor; }
    // Also recomputes the two highlight colours.
    void SetBkgColor(TColor color);
    TColor RowHighlightColor() const { return FRowHighlight; }
    TColor BarHighlightColor() const { return FBarHighlight; }
    // A range that starts or ends today is not written, so it follows the
    // calendar when the workspace is opened on a later day.
    bool IsFirstDateStored() const;
    bool IsLastDateStored() const;
    double GetStoredFirstDate() const { return IsFirstDateStored() ? FirstDate : 0; }
    double GetStoredLastDate() const { return IsLastDateStored() ? LastDate : 0; }
    void SetFirstDate(double value) { FirstDate = value; }
    void SetLastDate(double value) { LastDate = value; }
    // Every property; the dates normalised to whole days (first) and the
    // day's last second (last).
    void Assign(const TAPFAttributes& source);

private:
    TColor FBkgColor = clBlack;
    TColor FRowHighlight = clBlack;
    TColor FBarHighlight = clBlack;
};

// The window's one symbol as it is streamed.
class TAPFSymbol : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
public:
    QString Ident;
    QString DataFeed;
};

class TAPFSymbols : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Items READ GetItems)
public:
    explicit TAPFSymbols(QObject* parent = nullptr);
    TCollection* GetItems() { return &FItems; }
    TCollection& Items() { return FItems; }
    const TCollection& Items() const { return FItems; }

private:
    TCollection FItems;
};

class TActivityProfileForm : public TWorkspaceForm, public ISymbolListWindow {
    Q_OBJECT
public:
    static void Register();
    // The properties dialog on the window and its attributes; true on OK.
    // Replaceable so that tests and the program's dialogs meet here.
    static std::function<bool(TActivityProfileForm& form)> RunProperties;

    explicit TActivityProfileForm(QWidget* owner = nullptr);
    ~TActivityProfileForm() override;

    bool ShowProperties() { return RunProperties && RunProperties(*this); }
    void ApplyAttributes(const TAPFAttributes& attributes, bool checkDates);

    TAPFAttributes& Attributes() { return *FAttributes; }
    const TActivityProfileStorage& Storage() const { return FStorage; }
    const TActivityProfileStorage& PendingTicks() const { return FPending; }
    const std::vector<uint16_t>& Periods() const { return FPeriods; }
    int LoadState() const { return FLoadState; }
    QString Ident() const;
    QString DataFeed() const;
    QString InfoText() const;
    TDataFeedContainer& Container() { return *FContainer; }

    // ---- the grid: row 0 is the highest price
    int RowCount() const { return FStorage.Prices.Count(); }
    int ColumnCount() const { return FColumnCount; }
    QString CellText(int row, int column) const;
    struct TCellLook {
        QColor Background, Text;
        bool Bold = false;
    };
    TCellLook CellLook(int row, int column) const;
    // The bar under a grid cell, and the hover marking (-1, -1 clears it).
    TAPSBar* BarAt(int row, int column) const;
    void SetHover(int row, int column);
    // The hint of the hovered bar; empty without one.
    QString HintText() const;
    // The letter of a bar ending at that time: its period of the range's
    // last day, or the multiplication sign.
    QChar PeriodLetter(TDateTime barEnd) const;

    // ---- container events
    void ContainerReceiveSymbolInfo(const TSymbolInfo& info);
    // The window shows that symbol now.
    bool Shows(const std::string& dataFeed, const std::string& ident) const;
    void ContainerReceiveHistory(const THistoryData& data);
    void ContainerHistoryCompleted();
    void ContainerReceiveTick(bool exists, const TTickData& data);
    // The 3-second merge of live trades and the 500 ms fade of traded rows.
    void TimerTimer();
    void TimerPaintTimer();

    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- ISymbolListWindow: the window's one symbol
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return GetSymbolCount(); }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return Ident().isEmpty() ? 0 : 1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartLoading(int stage);
    void CancelLiveTrades();
    void ApplyPendingTicks();
    void FillGrid();
    void ClearGrid();
    void ApplyColors();
    bool LastDayIsToday() const;

    class TModel;
    TModel* FModel;
    QTableView* grdPrices;
    QLabel* lblInfo;
    TDataFeedContainer* FContainer;
    QTimer* Timer;
    QTimer* TimerPaint;
    std::unique_ptr<TAPFAttributes> FAttributes;
    TAPFSymbols FSymbols;
    TActivityProfileStorage FStorage;
    TActivityProfileStorage FPending;
    std::vector<uint16_t> FPeriods;
    // Price -> clock time it was last traded live (shown white and bold).
    std::map<double, uint64_t> FTraded;
    int FColumnCount = 2;
    int FTimeZone = -1;
    bool FSymbolInfoReceived = false;
    bool FTicksRequested = false;
    bool FModified = false;
    bool FPopupActive = false;
    int FLoadState = 0;
    int FHoverRow = -1;
    int FHoverColumn = -1;
    TAPSBar* FHoverBar = nullptr;
    // The symbol's price scale: the decimals the prices show.
    TPriceScale FPriceScale = ps10000th;
};
