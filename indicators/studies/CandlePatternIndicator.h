#pragma once
// The candlestick pattern study: marks the bars where a chosen pattern
// completes with a box around the pattern's bars, its abbreviation above the
// box and its name and explanation as the hint. Drawn over the price pane,
// offered in no study list (the main window's pattern action adds it).
#include "indicators/CandlePatterns.h"
#include "indicators/studies/ExtendedStudy.h"

class TCSPatternIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TCSPatternIndicator)
public:
    explicit TCSPatternIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("CandleStick Patterns"); }
    static TVisibilities Visibility(const QString&) { return {}; }
    bool UseSourceWindow() const override { return true; }

    const TCandlePatternSet& VisiblePatterns() const { return FVisible; }
    // Stores a different set and recalculates; an equal set changes nothing.
    void SetVisiblePatterns(const TCandlePatternSet& Patterns);
    // The pattern's text when it is in the visible set, else empty.
    QString VisiblePatternText(int Index) const;
    // The pattern that labels Bar (cpNone where none does).
    int PatternAt(int Bar) const;
    // The box of the bar's pattern in pane coordinates: the bars it covers,
    // widened for the label (empty when the bar has no value or is not shown).
    QRect PatternBox(int Bar, TChartAxis* Axis, TDateAxis* DateAxis) const;

    QString GetHint(TDateTime Date) const override;
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
               TDateAxis* DateAxis) override;
    void DefineProperties(TFiler& Filer) override;

protected:
    void DoCalculate(int Start) override;

private:
    int BarX(int Bar, TDateAxis* DateAxis) const;
    int BarWidth(TDateAxis* DateAxis) const;

    TIntIndicatorParam *FPeriods, *FTolerance, *FTail;
    TColorIndicatorParam *FTextColor, *FBoxColor;
    TVariableParamsIndicatorLine* FLine;
    TCandlePatternSet FVisible = TCandlePatternSet::Default();
    TCandlePatternScanner FScanner;
    TDoubleArray FValues;
    TIntArray FLabels;
    TIntArray FShown; // the label whose text each bar of the line holds
};
