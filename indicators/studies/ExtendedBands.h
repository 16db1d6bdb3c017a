/*
 * Each class here pairs the parameters a user can set with one calculator, the arrays that
 * calculator fills and the chart lines that show them. The calculators and arrays are members, so
 * their contents last from one DoCalculate call to the next, and a call that begins at a later
 * Start can build on earlier bars. The classes differ mainly in their inputs: the last one derives
 * from TTwoSourceStudy because it needs a second series, and the others derive from
 * TExtendedStudy.
 */
#pragma once
// Band, channel and volatility studies of the extended set: the Keltner
// channel, projection bands and bandwidth, standard deviation, extreme-value
// volatility and the implied volatility of an option over its underlying.
#include "indicators/Options.h"
#include "indicators/PriceStructure.h"
#include "indicators/Regression.h"
#include "indicators/Volatility.h"
#include "indicators/studies/ExtendedStudy.h"

class TKeltnerChannelIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TKeltnerChannelIndicator)
public:
    explicit TKeltnerChannelIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Keltner Channel"); }
    // Of the studies in this header only this one overrides UseSourceWindow; the others keep the
    // base class answer.
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FLength;
    TDoubleIndicatorParam* FConst;
    TListIndicatorParam* FPrice;
    // Lines and arrays pair up by order: mid, upper, lower.
    TEquiParamsIndicatorLine *FMid, *FUpper, *FLower;
    TKeltnerBandImpl FCalc;
    TDoubleArray FMidValues, FUpperValues, FLowerValues;
};

class TProjBandsIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TProjBandsIndicator)
public:
    explicit TProjBandsIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Projection Bands"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine *FTop, *FBottom;
    // The two bands come from TGetPLPUImpl. TProjBandsImpl, despite its name, belongs to the
    // bandwidth study below.
    TGetPLPUImpl FCalc;
    TDoubleArray FTopValues, FBottomValues;
};

class TProjBandwithIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TProjBandwithIndicator)
public:
    explicit TProjBandwithIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Projection Bandwidth"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine* FLine;
    // Gives the single bandwidth series, so this study has one array where the bands study has
    // two.
    TProjBandsImpl FCalc;
    TDoubleArray FValues;
};

class TStdDevIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TStdDevIndicator)
public:
    explicit TStdDevIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Standard Deviation"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The price is selectable here, unlike in the projection and extreme-value studies, whose one
    // parameter is the period.
    TListIndicatorParam* FPrice;
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine* FLine;
    TPopStdDevImpl FCalc;
    TDoubleArray FValues;
};

class TVolatExValIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TVolatExValIndicator)
public:
    explicit TVolatExValIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Volatility Vol Ex"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine* FLine;
    TVolatilityExValImpl FCalc;
    TDoubleArray FValues;
};

class TImplVolatIndicator : public TTwoSourceStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TImplVolatIndicator)
public:
    explicit TImplVolatIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Implied Volatility"); }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam *FOptPrice, *FPrice, *FType;
    // Strike and rate take fractions, while month and year are whole numbers. No parameter
    // supplies a day.
    TDoubleIndicatorParam *FStrike, *FRate;
    TIntIndicatorParam *FMonth, *FYear;
    TEquiParamsIndicatorLine* FLine;
    TImpliedVolImpl FCalc;
    // FUnderlying has no line of its own; only one line is declared, for the result.
    TDoubleArray FUnderlying, FValues;
};
