#pragma once
// A small horizontal gauge: coloured bars drawn from the zero point of a
// fixed scale, the smallest and largest bar value written as labels at the
// two ends, and text labels placed at percentages of the width.
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

HV_DECLARE_EXCEPTION(EBarsException, Exception);

class TXvBarIndicator;

class TBar : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident READ Ident WRITE SetIdent)
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(int Color READ ColorValue WRITE SetColorValue)

public:
    TBar() = default;
    QString Ident() const { return FIdent; }
    void SetIdent(const QString& value) { FIdent = value; }
    double Value() const { return FValue; }
    // Repaints the indicator when the value changes.
    void SetValue(double value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

private:
    int ColorValue() const { return FColor; }
    void SetColorValue(int value) { SetColor(static_cast<TColor>(value)); }
    void Changed();

    QString FIdent;
    double FValue = 0;
    TColor FColor = clBlack;
};

class TBars : public TCollection {
    Q_OBJECT
public:
    explicit TBars(TXvBarIndicator* owner);
    TXvBarIndicator* Owner() const { return FOwner; }
    TBar* GetItem(int index) const { return ItemAs<TBar>(index); }
    // Position of the ident (without regard to case) or -1.
    int IndexOf(const QString& ident) const;
    // EBarsException for an empty or existing ident.
    TBar* Add(const QString& ident, TColor color, double value);
    // Largest and smallest value; 0 for no bars.
    double MaxValue() const;
    double MinValue() const;
    void Delete(int index);
    void Clear();

private:
    TXvBarIndicator* FOwner;
};

enum TLabelMaxMinType { ltSigned, ltColored };
enum TIndicatorFrame { ifNone, ifLowered, ifRaised, ifFrame };

class TXvBarIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool ShowMaxMin READ ShowMaxMin WRITE SetShowMaxMin)
    Q_PROPERTY(double ScaleMin READ ScaleMin WRITE SetScaleMin)
    Q_PROPERTY(double ScaleMax READ ScaleMax WRITE SetScaleMax)
    Q_PROPERTY(int LabelMinWidth READ LabelMinWidth WRITE SetLabelMinWidth)
    Q_PROPERTY(int LabelMaxWidth READ LabelMaxWidth WRITE SetLabelMaxWidth)
    Q_PROPERTY(int LabelMaxMinGap READ LabelMaxMinGap WRITE SetLabelMaxMinGap)

public:
    explicit TXvBarIndicator(QWidget* parent = nullptr);
    ~TXvBarIndicator() override;

    TBars* Bars() const { return FBars.get(); }
    bool ShowMaxMin() const { return FShowMaxMin; }
    void SetShowMaxMin(bool value) { Set(FShowMaxMin, value); }
    double ScaleMin() const { return FScaleMin; }
    void SetScaleMin(double value) { Set(FScaleMin, value); }
    double ScaleMax() const { return FScaleMax; }
    void SetScaleMax(double value) { Set(FScaleMax, value); }
    int LabelMinWidth() const { return FLabelMinWidth; }
    void SetLabelMinWidth(int value) { Set(FLabelMinWidth, static_cast<uint16_t>(value)); }
    int LabelMaxWidth() const { return FLabelMaxWidth; }
    void SetLabelMaxWidth(int value) { Set(FLabelMaxWidth, static_cast<uint16_t>(value)); }
    int LabelMaxMinGap() const { return FLabelMaxMinGap; }
    void SetLabelMaxMinGap(int value) { Set(FLabelMaxMinGap, value); }
    TLabelMaxMinType LabelMaxMinType() const { return FLabelMaxMinType; }
    void SetLabelMaxMinType(TLabelMaxMinType value) { Set(FLabelMaxMinType, value); }
    QFont IndicatorFont() const { return FIndicatorFont; }
    void SetIndicatorFont(const QFont& value) { Set(FIndicatorFont, value); }
    TColor IndicatorColor() const { return FIndicatorColor; }
    void SetIndicatorColor(TColor value) { Set(FIndicatorColor, value); }
    TColor IndicatorBorderColor() const { return FIndicatorBorderColor; }
    void SetIndicatorBorderColor(TColor value) { Set(FIndicatorBorderColor, value); }
    TIndicatorFrame IndicatorFrame() const { return FIndicatorFrame; }
    void SetIndicatorFrame(TIndicatorFrame value) { Set(FIndicatorFrame, value); }
    TColor IndicatorFontColor() const { return FIndicatorFontColor; }
    void SetIndicatorFontColor(TColor value) { Set(FIndicatorFontColor, value); }
    // The font colour of the min and max labels.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value) { Set(FFontColor, value); }

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // The label at the position (percent) is replaced, or removed with an
    // empty text; a new non-empty label is appended.
    void SetLabel(const QString& text, int position);
    const std::vector<std::pair<QString, int>>& Labels() const { return FLabels; }
    // Copies the appearance of another indicator (not its bars and labels).
    void Assign(const TXvBarIndicator& source);
    // Repaints unless an update is in progress.
    void Invalidated();

    // The texts of the min and max labels and their colours.
    struct TLabel {
        QString Text;
        TColor Color;
    };
    TLabel MinLabel() const;
    TLabel MaxLabel() const;

    // Handlers; Assign copies them.
    std::function<void(TXvBarIndicator*)> OnClick;
    std::function<void(TXvBarIndicator*)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    template <class T> void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Invalidated();
    }
    TLabel FormatLabel(double value) const;

    std::unique_ptr<TBars> FBars;
    std::vector<std::pair<QString, int>> FLabels;
    int FUpdateCount = 0;
    bool FShowMaxMin = true;
    double FScaleMin = -100;
    double FScaleMax = 100;
    uint16_t FLabelMinWidth = 50;
    uint16_t FLabelMaxWidth = 50;
    int FLabelMaxMinGap = 3;
    TLabelMaxMinType FLabelMaxMinType = ltSigned;
    QFont FIndicatorFont;
    TColor FIndicatorColor = clBtnFace;
    TColor FIndicatorBorderColor = clNone;
    TIndicatorFrame FIndicatorFrame = ifFrame;
    TColor FFontColor = clWindowText;
    TColor FIndicatorFontColor = clWindowText;
};
