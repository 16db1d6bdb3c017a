#pragma once
// The paint bars: each bar on which a condition holds is overdrawn from its
// high to its low in the paint bar's colour (two of them choose the colour
// bar by bar). Notation of the comments: O, H, L, C, D of bar i; P the
// column of the "Price" parameter. The paint bars that come in pairs share
// a base that takes the side.
#include "indicators/MovingAverages.h"
#include "indicators/Options.h"
#include "indicators/Oscillators.h"
#include "indicators/Stochastics.h"
#include "indicators/studies/AdditionalStudy.h"

// Williams' %R over Period bars below (above) Value; nothing where the
// range is flat.
class TPercentRPaintBar : public TPaintBar {
    Q_OBJECT
public:
    TPercentRPaintBar(QObject* Owner, const QString& Title, TColor Color, bool Below);

protected:
    void DoCalculate(int Start) override;

private:
    bool FBelow;
    TIntIndicatorParam *FPeriod, *FValue;
    TPercentRImpl FPercentR;
    TDoubleArray FR;
};

// The average close over Value bars above the average open, or below it.
class TAverageComparePaintBar : public TPaintBar {
    Q_OBJECT
public:
    TAverageComparePaintBar(QObject* Owner, const QString& Title, TColor Color, bool CloseAbove);

protected:
    void DoCalculate(int Start) override;

private:
    bool FCloseAbove;
    TIntIndicatorParam* FValue;
    TMovingAverageSimpleImpl FCloseAverage, FOpenAverage;
    TDoubleArray FAC, FAO;
};

// The 10-bar average of the momentum P[i] - P[i - Period] rising (falling)
// from the bar before.
class TMomentumPaintBar : public TPaintBar {
    Q_OBJECT
public:
    TMomentumPaintBar(QObject* Owner, const QString& Title, bool Rising);

protected:
    void DoCalculate(int Start) override;

private:
    bool FRising;
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMomentumImpl FMomentum;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FM, FS;
};

// Up: P[i] at least (1 + Percent raise) times P[i - Period]; down: P[i] at
// most P[i - Period] / (1 + Percent down). Not mirror images.
class TPercentMovePaintBar : public TPaintBar {
    Q_OBJECT
public:
    TPercentMovePaintBar(QObject* Owner, const QString& Title, TColor Color, bool Up);

protected:
    void DoCalculate(int Start) override;

private:
    bool FUp;
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TDoubleIndicatorParam* FPercent;
};

// P above (below) its simple average over Period bars.
class TPriceAveragePaintBar : public TPaintBar {
    Q_OBJECT
public:
    TPriceAveragePaintBar(QObject* Owner, const QString& Title, TColor Color, bool Above);

protected:
    void DoCalculate(int Start) override;

private:
    bool FAbove;
    TIntIndicatorParam* FPeriod;
    TListIndicatorParam* FPrice;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FA;
};

class TPB_PercRLX : public TPercentRPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PercRLX)
public:
    explicit TPB_PercRLX(QObject* Owner) : TPercentRPaintBar(Owner, DisplayName({}), clFuchsia, true)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("%R < x"); }
};

class TPB_PercRUX : public TPercentRPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PercRUX)
public:
    explicit TPB_PercRUX(QObject* Owner) : TPercentRPaintBar(Owner, DisplayName({}), clBlue, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("%R > x"); }
};

class TPB_AvgLoCompare : public TAverageComparePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_AvgLoCompare)
public:
    explicit TPB_AvgLoCompare(QObject* Owner) : TAverageComparePaintBar(Owner, DisplayName({}), clFuchsia, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Close Avg < Open Avg"); }
};

class TPB_AvgUpCompare : public TAverageComparePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_AvgUpCompare)
public:
    explicit TPB_AvgUpCompare(QObject* Owner) : TAverageComparePaintBar(Owner, DisplayName({}), clBlue, true)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Close Avg > Open Avg"); }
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

class TPB_MomIncr : public TMomentumPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_MomIncr)
public:
    explicit TPB_MomIncr(QObject* Owner) : TMomentumPaintBar(Owner, DisplayName({}), true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Momentum increasing"); }
};

class TPB_MomDecr : public TMomentumPaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_MomDecr)
public:
    explicit TPB_MomDecr(QObject* Owner) : TMomentumPaintBar(Owner, DisplayName({}), false) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Momentum decreasing"); }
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

class TPB_PcntIncr : public TPercentMovePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PcntIncr)
public:
    explicit TPB_PcntIncr(QObject* Owner) : TPercentMovePaintBar(Owner, DisplayName({}), clBlue, true)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Percent increase"); }
};

class TPB_PcntDecr : public TPercentMovePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PcntDecr)
public:
    explicit TPB_PcntDecr(QObject* Owner) : TPercentMovePaintBar(Owner, DisplayName({}), clRed, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Percent decrease"); }
};

class TPB_PriceGAvg : public TPriceAveragePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PriceGAvg)
public:
    explicit TPB_PriceGAvg(QObject* Owner) : TPriceAveragePaintBar(Owner, DisplayName({}), clRed, true)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Price > Avg"); }
};

class TPB_PriceLAvg : public TPriceAveragePaintBar {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPB_PriceLAvg)
public:
    explicit TPB_PriceLAvg(QObject* Owner) : TPriceAveragePaintBar(Owner, DisplayName({}), clBlue, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return StudyText("Price < Avg"); }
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
