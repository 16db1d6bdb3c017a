#pragma once
// The paint bars: each bar on which a condition holds is overdrawn from its
// high to its low in the paint bar's colour (two of them choose the colour
// bar by bar). Notation of the comments: O, H, L, C, D of bar i; P the
// column of the "Price" parameter.
#include "indicators/MovingAverages.h"
#include "indicators/Options.h"
#include "indicators/Oscillators.h"
#include "indicators/Stochastics.h"
#include "indicators/studies/AdditionalStudy.h"

// Williams' %R over Period bars below Value (nothing where the range is flat).
class TPB_PercRLX : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PercRLX)
public:
    explicit TPB_PercRLX(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("%R < x"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriod, *FValue;
    TPercentRImpl FPercentR;
    TDoubleArray FR;
};

// %R over Period bars above Value.
class TPB_PercRUX : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PercRUX)
public:
    explicit TPB_PercRUX(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("%R > x"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriod, *FValue;
    TPercentRImpl FPercentR;
    TDoubleArray FR;
};

// The average open over Value bars above the average close.
class TPB_AvgLoCompare : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_AvgLoCompare)
public:
    explicit TPB_AvgLoCompare(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Close Avg < Open Avg"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FValue;
    TMovingAverageSimpleImpl FCloseAverage, FOpenAverage;
    TDoubleArray FAC, FAO;
};

// The average close over Value bars above the average open.
class TPB_AvgUpCompare : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_AvgUpCompare)
public:
    explicit TPB_AvgUpCompare(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Close Avg > Open Avg"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FValue;
    TMovingAverageSimpleImpl FCloseAverage, FOpenAverage;
    TDoubleArray FAC, FAO;
};

// Bars dated on the chosen weekday.
class TPB_DayOfWeek : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_DayOfWeek)
public:
    explicit TPB_DayOfWeek(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Day of week"); }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam* FDay;
};

// The first bar of each day, week, month or year.
class TPB_FBOfPeriod : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_FBOfPeriod)
public:
    explicit TPB_FBOfPeriod(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("First bar of the period"); }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam* FPeriod;
};

// The 10-bar average of the momentum P[i] - P[i - Period] rising.
class TPB_MomIncr : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_MomIncr)
public:
    explicit TPB_MomIncr(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Momentum increasing"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMomentumImpl FMomentum;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FM, FS;
};

// The 10-bar average of the momentum falling.
class TPB_MomDecr : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_MomDecr)
public:
    explicit TPB_MomDecr(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Momentum decreasing"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMomentumImpl FMomentum;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FM, FS;
};

// Every bar where both averages of P exist: the bullish colour while the
// fast one is above the slow one, else the bearish colour.
class TPB_MACross : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_MACross)
public:
    explicit TPB_MACross(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Moving average crossover"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FFast, *FSlow;
    TListIndicatorParam* FPrice;
    TColorIndicatorParam *FBullish, *FBearish;
    TMovingAverageSimpleImpl FFastAverage, FSlowAverage;
    TDoubleArray FF, FW;
};

// P[i] at least (1 + Percent raise) times P[i - Period].
class TPB_PcntIncr : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PcntIncr)
public:
    explicit TPB_PcntIncr(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Percent increase"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TDoubleIndicatorParam* FPercent;
};

// P[i] at most P[i - Period] / (1 + Percent down).
class TPB_PcntDecr : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PcntDecr)
public:
    explicit TPB_PcntDecr(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Percent decrease"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TDoubleIndicatorParam* FPercent;
};

// P above its average over Period bars.
class TPB_PriceGAvg : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PriceGAvg)
public:
    explicit TPB_PriceGAvg(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Price > Avg"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FA;
};

// P below its average over Period bars.
class TPB_PriceLAvg : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PriceLAvg)
public:
    explicit TPB_PriceLAvg(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Price < Avg"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FA;
};

// The slow %K below "OverBought" (the lower level) in its colour, else
// above "OverSold" (the upper level) in its colour.
class TPB_StochKZones : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_StochKZones)
public:
    explicit TPB_StochKZones(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Stochastic %K Zones"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriod, *FOverBought, *FOverSold;
    TListIndicatorParam *FHigh, *FLow, *FClose;
    TColorIndicatorParam *FOverBoughtColor, *FOverSoldColor;
    TSlowStochOscImpl FStochastic;
    TDoubleArray FK, FD;
};

// The bar after the bar one day before the month's third Friday: the
// option expiration day on daily charts.
class TPB_Expiration : public TPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_Expiration)
public:
    explicit TPB_Expiration(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Expiration"); }

protected:
    void DoCalculate(int Start) override;

private:
    TNext3dFridayImpl FDays;
    TIntArray FE;
};
