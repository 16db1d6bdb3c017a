/*
 * Builds the fixed list of classic study classes and hands it to the indicator registry. The list
 * is created on first use and then shared by reference, and registration walks it in order under a
 * once flag, so repeated calls don't register the classes again. A study missing from the list
 * isn't registered by this code, even if its class is fully implemented.
 */
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <mutex>

// The returned reference stays valid until static destruction at program exit, and the vector is
// const, so callers can keep it but can't add to it. Initialisation of the local static is
// thread-safe, so simultaneous first calls build one list.
const std::vector<const TChartIndicatorClass*>& ClassicStudyClasses()
{
    // Stores addresses, not copies, so the class descriptors must live as long as the list does. A
    // new study goes in as one more entry here; its position decides when it is registered
    // relative to the others.
    static const std::vector<const TChartIndicatorClass*> classes{&IndicatorClassOf<TChaikinOscilator>(),
                                                                  &IndicatorClassOf<TMomentum>(),
                                                                  &IndicatorClassOf<TMovingAverage>(),
                                                                  &IndicatorClassOf<TOnBalanceVolume>(),
                                                                  &IndicatorClassOf<TPriceOscilator>(),
                                                                  &IndicatorClassOf<TRateOfChange>(),
                                                                  &IndicatorClassOf<TRelativeStrengthIndex>(),
                                                                  &IndicatorClassOf<TVolumeIndicator>(),
                                                                  &IndicatorClassOf<TStochastic>(),
                                                                  &IndicatorClassOf<TSwingIndex>(),
                                                                  &IndicatorClassOf<TAccumSwingIndex>(),
                                                                  &IndicatorClassOf<TAccumDist>(),
                                                                  &IndicatorClassOf<TBollingerBands>(),
                                                                  &IndicatorClassOf<TCCI>(),
                                                                  &IndicatorClassOf<TDetrendedPriceOscillator>(),
                                                                  &IndicatorClassOf<TEaseOfMovement>(),
                                                                  &IndicatorClassOf<TMassIndex>(),
                                                                  &IndicatorClassOf<TMFI>(),
                                                                  &IndicatorClassOf<TParabolic>(),
                                                                  &IndicatorClassOf<TPriceChannel>(),
                                                                  &IndicatorClassOf<TPriceVolumeTrend>(),
                                                                  &IndicatorClassOf<TTimeSeriesForecast>(),
                                                                  &IndicatorClassOf<TTRIX>(),
                                                                  &IndicatorClassOf<TTypicalPrice>(),
                                                                  &IndicatorClassOf<TUlcerIndex>(),
                                                                  &IndicatorClassOf<TUltimateOsctilator>(),
                                                                  &IndicatorClassOf<TVolatility>(),
                                                                  &IndicatorClassOf<TVolatilityChaikins>(),
                                                                  &IndicatorClassOf<TWilliamsAD>(),
                                                                  &IndicatorClassOf<TWilliamsR>(),
                                                                  &IndicatorClassOf<TBandWidthIndicator>(),
                                                                  &IndicatorClassOf<TIntradayIntensityIndicator>()};
    return classes;
}

// May be called from several places or threads: later callers wait until the first run has
// finished. If that run throws, std::call_once leaves the flag unset, and the next call starts
// again from the first registration, including classes already handed over.
void RegisterClassicStudies()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // This call passes no classes and must stay ahead of the loop to keep the present order of
        // registry calls.
        RegisterIndicators("", {});
        // Classes are passed one at a time, each in its own single-element list, so the registry
        // sees them in the vector's order.
        for (const TChartIndicatorClass* cls : ClassicStudyClasses())
            RegisterIndicators("", {cls});
    });
}
