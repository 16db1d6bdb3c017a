/*
 * Hands the class descriptors of the extended studies to the indicator registry in a single call,
 * and runs the three registration steps of the program in sequence. Each entry is the address of
 * the object that IndicatorClassOf gives for a study type, so adding a study means including its
 * header here and putting one more entry in the list. The place in that list matters, since it is
 * also the place among the registered classes.
 */
#include "indicators/studies/ExtendedStudies.h"

#include "indicators/studies/AdditionalStudy.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/ExtendedAverages.h"
#include "indicators/studies/ExtendedBands.h"
#include "indicators/studies/ExtendedDirectional.h"
#include "indicators/studies/ExtendedOscillators.h"
#include "indicators/studies/ExtendedStructure.h"
#include "indicators/studies/ExtendedVolume.h"

void RegisterExtendedStudies()
{
    // The initialiser of a function-local static runs on the first call only, and C++ makes
    // concurrent first callers wait for it. If the registration throws, the static stays
    // uninitialised and the next call tries again.
    static const bool registered = [] {
        // Insert a new class where it should appear to the user; moving an entry moves it in the
        // class list too.
        RegisterIndicators("", {&IndicatorClassOf<TDMIIndicator>(),
                                &IndicatorClassOf<TADXIndicator>(),
                                &IndicatorClassOf<TADXClassicIndicator>(),
                                &IndicatorClassOf<TADXRatingIndicator>(),
                                &IndicatorClassOf<TDXIndicator>(),
                                &IndicatorClassOf<TCCIAverageIndicator>(),
                                &IndicatorClassOf<THPIIndicator>(),
                                &IndicatorClassOf<TMACDIndicator>(),
                                &IndicatorClassOf<TMAPEIndicator>(),
                                &IndicatorClassOf<TMA2Indicator>(),
                                &IndicatorClassOf<TMA3Indicator>(),
                                &IndicatorClassOf<TMFIndicator>(),
                                &IndicatorClassOf<TNVIIndicator>(),
                                &IndicatorClassOf<TPerfIndicator>(),
                                &IndicatorClassOf<TPROCIndicator>(),
                                &IndicatorClassOf<TStdDevIndicator>(),
                                &IndicatorClassOf<TStochOscStand>(),
                                &IndicatorClassOf<TMAAIndicator>(),
                                &IndicatorClassOf<TStochOscSlow>(),
                                &IndicatorClassOf<TStochOscFast>(),
                                &IndicatorClassOf<TVolAvgIndicator>(),
                                &IndicatorClassOf<TVolOscIndicator>(),
                                &IndicatorClassOf<TWCloseIndicator>(),
                                &IndicatorClassOf<TZigZagIndicator>(),
                                &IndicatorClassOf<TMcCellOscIndicator>(),
                                &IndicatorClassOf<TImplVolatIndicator>(),
                                &IndicatorClassOf<TArmsIndicator>(),
                                &IndicatorClassOf<TVolatExValIndicator>(),
                                &IndicatorClassOf<TProjBandwithIndicator>(),
                                &IndicatorClassOf<TProjOscIndicator>(),
                                &IndicatorClassOf<TProjBandsIndicator>(),
                                &IndicatorClassOf<TRMIIndicator>(),
                                &IndicatorClassOf<TCSPatternIndicator>(),
                                &IndicatorClassOf<TComparativeRelativeStrengthIndicator>(),
                                &IndicatorClassOf<TPivotPointIndicator>(),
                                &IndicatorClassOf<TPlusDirectionalMovementIndicator>(),
                                &IndicatorClassOf<TMinusDirectionalMovementIndicator>(),
                                &IndicatorClassOf<TKeltnerChannelIndicator>()});
        // The value carries no information: the lambda must return something for the static to
        // hold, and the cast to void below keeps compilers from warning about an unused variable.
        return true;
    }();
    (void)registered;
}

void RegisterAllStudies()
{
    // This call has to stay first. Once the classic studies are in the registry, a later call can
    // no longer put the extended ones ahead of them.
    RegisterExtendedStudies();
    RegisterClassicStudies();
    RegisterAdditionalStudies();
}
