/*
 * The studies take three shapes. MACD, CCI Average and the projection oscillator derive directly
 * from TExtendedStudy and hold several lines, each with its own array. The stochastics share
 * TStochasticStudy, which owns the %K and %D lines and arrays, and add a calculator and any
 * further parameters. The single-line studies share TPriceLineStudy in the same way. Both shared
 * bases start with null pointers that the derived constructor must fill before the first
 * calculation.
 */
#pragma once
// Oscillators of the extended set, each in a pane of its own: MACD (with a
// crossover signal), CCI Average, the standard, slow and fast stochastics,
// the projection oscillator, the relative momentum index, price rate of
// change and performance.
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/Regression.h"
#include "indicators/Stochastics.h"
#include "indicators/studies/ExtendedStudy.h"

class TMACDIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMACDIndicator)
public:
    explicit TMACDIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("MACD"); }
    static TVisibilities Visibility(const QString&) { return pvIndicator | pvStrategy; }
    static TTradeEventTypes SupportedEvents(const QString&) { return etBuy | etSell; }
    // The implementation uses only Bar and Event; position side and bars since entry have no
    // effect on the signal.
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FFast, *FSlow, *FSignal;
    TEquiParamsIndicatorLine *FMACD, *FAverage, *FDifference;
    TMACDLinesImpl FCalc;
    // Calculator output that Publish hands to the lines. IsSignaled reads the lines rather than
    // these arrays.
    TDoubleArray FMACDValues, FAverageValues, FDifferenceValues;
};

class TCCIAverageIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TCCIAverageIndicator)
public:
    explicit TCCIAverageIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("CCI Average"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriods1, *FPeriods2;
    TEquiParamsIndicatorLine *FCCI, *FAverage;
    New_IndMath::TCCIImpl FCalc;
    // Second stage of a chain: it averages what FCalc wrote into FCCIValues. That array is a
    // member, so values from before Start remain available to the average.
    TMovingAverageSimpleImpl FAverageCalc;
    TDoubleArray FCCIValues, FAverageValues;
};

// %K and %D with the over-sold and over-bought levels.
class TStochasticStudy : public TExtendedStudy {
public:
    // Sets only the source slot. The derived constructor names the study, creates its parameters
    // and then calls AddLevelsAndLines.
    explicit TStochasticStudy(QObject* Owner);

protected:
    // The parameters first (the standard kind has two more), then the lines.
    void AddLevelsAndLines(TChartIndicatorStyle DStyle);
    void PublishLines(int Start);

    // Assigned directly by each derived constructor, whereas FK and FD are assigned by
    // AddLevelsAndLines.
    TIntIndicatorParam* FPeriods = nullptr;
    TEquiParamsIndicatorLine *FK = nullptr, *FD = nullptr;
    TDoubleArray FKValues, FDValues;
};

class TStochOscStand : public TStochasticStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TStochOscStand)
public:
    explicit TStochOscStand(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Stochastic Oscillator Standard"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The two extra parameters of the standard kind; the slow and fast kinds have only the
    // inherited period.
    TIntIndicatorParam *FDAdjust, *FKAdjust;
    TStdStochOscImpl FCalc;
};

class TStochOscSlow : public TStochasticStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TStochOscSlow)
public:
    explicit TStochOscSlow(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Stochastic Oscillator Slow"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Fills the inherited %K and %D arrays from high, low, close and a single period.
    TSlowStochOscImpl FCalc;
};

class TStochOscFast : public TStochasticStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TStochOscFast)
public:
    explicit TStochOscFast(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Stochastic Oscillator Fast"); }

protected:
    void DoCalculate(int Start) override;

private:
    TFastStochOscImpl FCalc;
};

class TProjOscIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TProjOscIndicator)
public:
    explicit TProjOscIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Projection Oscillator"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Both values go to the one calculator, which returns the plain and the slow series together.
    TIntIndicatorParam *FPeriods, *FSmooth;
    TEquiParamsIndicatorLine *FPO, *FSlowPO;
    TProjOscImpl FCalc;
    TDoubleArray FPOValues, FSlowPOValues;
};

// One line from the chosen prices through one calculator.
class TPriceLineStudy : public TExtendedStudy {
public:
    using TExtendedStudy::TExtendedStudy;

protected:
    // The period is not kept here because the performance study has none; the two studies that
    // need one declare it themselves.
    TListIndicatorParam* FPrice = nullptr;
    TEquiParamsIndicatorLine* FLine = nullptr;
    TDoubleArray FValues;
};

class TRMIIndicator : public TPriceLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TRMIIndicator)
public:
    explicit TRMIIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Relative Momentum Index"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    // Reads the chosen price series only, so this study needs no high or low.
    TRMIImpl FCalc;
};

class TPROCIndicator : public TPriceLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPROCIndicator)
public:
    explicit TPROCIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Price ROC"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The number of periods is the only member besides the calculator that this study adds to its
    // base.
    TIntIndicatorParam* FPeriods;
    TPriceROCImpl FCalc;
};

class TPerfIndicator : public TPriceLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPerfIndicator)
public:
    explicit TPerfIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Performance"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The only member added to the base: price, line and values are all inherited.
    TPerfomanceImpl FCalc;
};
