/*
 * Declares the classic studies through macros, so that a class body holds little more than its
 * name and its traits. HV_CLASSIC_STUDY supplies the constructor, destructor, display name,
 * DoCalculate and a pointer to a nested TState that is only declared here. Since TState is
 * incomplete in this header, the destructor has to be defined where the state is complete.
 * HV_SIGNAL_STUDY and HV_OVERLAY come after it and rely on its closing "public:", as Q_OBJECT
 * leaves the access private. HV_SIGNAL_STUDY defines the events and visibility in place but only
 * declares IsSignaled, so a class using it must define that method too.
 */
#pragma once
// The 32 classic studies. Each keeps its parameters, lines and calculators
// in a private state (defined beside its calculation) and follows the study
// frame of ChartIndicator.h. Seven of them are also strategy signals.
#include "indicators/studies/ChartIndicator.h"

#include <memory>
#include <vector>

// Registers the 32 classes, in their list order, once.
void RegisterClassicStudies();

// The declarations every classic study shares.
#define HV_CLASSIC_STUDY(Class)                                                                                        \
    HV_INDICATOR_CLASS(Class)                                                                                          \
public:                                                                                                                \
    explicit Class(QObject* Owner);                                                                                    \
    ~Class() override;                                                                                                 \
    static QString DisplayName(const QString&);                                                                        \
                                                                                                                       \
protected:                                                                                                             \
    void DoCalculate(int Start) override;                                                                              \
                                                                                                                       \
private:                                                                                                               \
    struct TState;                                                                                                     \
    std::unique_ptr<TState> F;                                                                                         \
                                                                                                                       \
public:

// ... and those of the seven strategy signals.
#define HV_SIGNAL_STUDY                                                                                                \
    static TTradeEventTypes SupportedEvents(const QString&)                                                            \
    {                                                                                                                  \
        return etBuy | etSell;                                                                                         \
    }                                                                                                                  \
    static TVisibilities Visibility(const QString&)                                                                    \
    {                                                                                                                  \
        return pvIndicator | pvStrategy;                                                                               \
    }                                                                                                                  \
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;

// Makes UseSourceWindow answer true, for studies whose values share the scale of their source,
// such as averages, bands and channels. A study without this macro keeps the answer of
// TChartIndicator.
#define HV_OVERLAY                                                                                                     \
    bool UseSourceWindow() const override                                                                              \
    {                                                                                                                  \
        return true;                                                                                                   \
    }

// Combines open, high, low, close and volume into one histogram around a zero level, with a fast
// and a slow period.
class TChaikinOscilator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TChaikinOscilator)
};

// The signal macro promises a definition of IsSignaled beside the calculation; without it the
// class does not link.
class TMomentum : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TMomentum)
    HV_SIGNAL_STUDY
};

class TMovingAverage : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TMovingAverage)
    HV_OVERLAY
};

// Shows volume accumulated against the close. When it serves as a strategy rule, DoCalculate also
// fills a scaled copy of the line and its highest and lowest bands, and IsSignaled reads those.
// Outside a rule they are not filled and IsSignaled reports nothing.
class TOnBalanceVolume : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TOnBalanceVolume)
    HV_SIGNAL_STUDY
};

// With neither the signal nor the overlay macro, the class adds only the shared declarations to
// the base behaviour.
class TPriceOscilator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TPriceOscilator)
};

class TRateOfChange : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TRateOfChange)
};

class TRelativeStrengthIndex : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TRelativeStrengthIndex)
    HV_SIGNAL_STUDY
};

// Besides drawing volume as a histogram, it overrides how the scale is built and how one bar is
// read. GetValue goes straight to the price series rather than to the drawn line, so its answer
// does not depend on DoCalculate having run.
class TVolumeIndicator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TVolumeIndicator)
    // From 0 with "Zero Based".
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    // Plain numbers.
    TPriceScale GetPriceScale() const override { return psAsIs; }
    // The price series' volume.
    double GetValue(int Bar, uint8_t Kind) const override;
};

class TStochastic : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TStochastic)
};

class TSwingIndex : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TSwingIndex)
};

class TAccumSwingIndex : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TAccumSwingIndex)
};

// The bars are weighted by a price type chosen in a parameter, with volume as the starting choice,
// so the weight need not be volume.
class TAccumDist : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TAccumDist)
};

// Carries both traits: it is drawn with its source and can drive a strategy. The two macros leave
// the access public and do not depend on each other, so their order is free.
class TBollingerBands : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TBollingerBands)
    HV_SIGNAL_STUDY
    HV_OVERLAY
};

class TCCI : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TCCI)
    HV_SIGNAL_STUDY
};

class TDetrendedPriceOscillator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TDetrendedPriceOscillator)
};

// Needs only the high, low and volume of each bar and has no parameters of its own.
class TEaseOfMovement : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TEaseOfMovement)
};

class TMassIndex : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TMassIndex)
    HV_SIGNAL_STUDY
};

// MFI here is market facilitation, worked out from the high, the low and a selectable weight. It
// takes no close, unlike the money flow index that shares the abbreviation.
class TMFI : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TMFI)
};

class TParabolic : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TParabolic)
    HV_SIGNAL_STUDY
    HV_OVERLAY
};

class TPriceChannel : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TPriceChannel)
    HV_OVERLAY
};

// Reads just the close and volume, so gaps in the high or low do not reach its calculator.
class TPriceVolumeTrend : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TPriceVolumeTrend)
};

class TTimeSeriesForecast : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TTimeSeriesForecast)
};

class TTRIX : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TTRIX)
};

class TTypicalPrice : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TTypicalPrice)
    HV_OVERLAY
};

class TUlcerIndex : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TUlcerIndex)
};

class TUltimateOsctilator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TUltimateOsctilator)
};

class TVolatility : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TVolatility)
};

class TVolatilityChaikins : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TVolatilityChaikins)
};

// Works from close, high and low alone; volume takes no part.
class TWilliamsAD : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TWilliamsAD)
};

class TWilliamsR : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TWilliamsR)
};

class TBandWidthIndicator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TBandWidthIndicator)
};

// Its calculation is written out in DoCalculate instead of in a calculator class, and its state
// keeps a running sum for each bar.
class TIntradayIntensityIndicator : public TChartIndicator {
    Q_OBJECT
    HV_CLASSIC_STUDY(TIntradayIntensityIndicator)
};

// The 32 classes in their list order.
const std::vector<const TChartIndicatorClass*>& ClassicStudyClasses();
