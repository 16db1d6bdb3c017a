/*
 * Each study keeps three kinds of members: parameters and lines created in the constructor, a
 * calculator, and the arrays it fills before they are published to the lines. TMethodAverageStudy
 * gathers this for studies with several averages, leaving its subclasses to choose periods, price
 * and lines. The other classes derive from TExtendedStudy directly and have their own DoCalculate.
 */
#pragma once
// Average studies of the extended set, drawn over the price pane: two and
// three averages by method (the two-line one with a crossover signal),
// envelopes, the adaptive average and weighted close.
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/studies/ExtendedStudy.h"

// Averages chosen by the "Method" list over the chosen prices, one line per
// period.
class TMethodAverageStudy : public TExtendedStudy {
public:
    explicit TMethodAverageStudy(QObject* Owner);

protected:
    // Called from the constructors of derived classes, once for each average to be drawn.
    void AddLine(const char* Name, TColor Color, TIntIndicatorParam* Period);
    void DoCalculate(int Start) override;

    TListIndicatorParam* FMethod;
    // Stays null until a derived constructor sets it, which must happen before the first
    // DoCalculate.
    TListIndicatorParam* FPrice = nullptr;

private:
    // Everything one average needs. Calculator and values are kept between calls, so an update can
    // begin at Start and leave earlier bars as they are.
    struct TLine {
        TEquiParamsIndicatorLine* Line;
        TIntIndicatorParam* Period;
        TMethodAverages Averages;
        TDoubleArray Values;
    };
    // Holds pointers, so an entry keeps its address when the vector grows.
    std::vector<std::unique_ptr<TLine>> FLines;
};

// Adds a crossover signal to the shared averages, and therefore also shows itself to strategies.
class TMA2Indicator : public TMethodAverageStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMA2Indicator)
public:
    explicit TMA2Indicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Mov Avg 2 Lines"); }
    static TVisibilities Visibility(const QString&) { return pvIndicator | pvStrategy; }
    static TTradeEventTypes SupportedEvents(const QString&) { return etBuy | etSell; }
    bool UseSourceWindow() const override { return true; }
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;
};

// Drawing only: it sets up three periods and leaves the calculation to the base class.
class TMA3Indicator : public TMethodAverageStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMA3Indicator)
public:
    explicit TMA3Indicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Mov Avg 3 Lines"); }
    bool UseSourceWindow() const override { return true; }
};

class TMAPEIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMAPEIndicator)
public:
    explicit TMAPEIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Moving Average Envelopes"); }
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    // FDisplace also decides how far before Start the lines must be published again.
    TIntIndicatorParam *FPeriods, *FDisplace;
    TDoubleIndicatorParam *FAbove, *FBelow;
    TEquiParamsIndicatorLine *FTop, *FBottom;
    TMAPEImpl FCalc;
    // Separate from the lines, so the calculator can finish both sides before either is published.
    TDoubleArray FTopValues, FBottomValues;
};

class TMAAIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMAAIndicator)
public:
    explicit TMAAIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Moving Average Adaptive"); }
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam* FPrice;
    TIntIndicatorParam *FLength, *FMult, *FHiLo;
    TColorIndicatorParam *FFastColor, *FSlowColor;
    TVariableParamsIndicatorLine* FLine;
    TAdaptiveLineImpl FCalc;
    TDoubleArray FValues;
    // Both run parallel to FValues. FFast is negative for no colour, 0 for slow and positive for
    // fast; FWidth is the line weight of the bar.
    TIntArray FFast, FWidth;
};

class TWCloseIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TWCloseIndicator)
public:
    explicit TWCloseIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Weighted Close"); }
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine *FClose, *FAverage;
    TWeightedCloseLinesImpl FCalc;
    // Filled together by a single call of FCalc.
    TDoubleArray FCloseValues, FAverageValues;
};
