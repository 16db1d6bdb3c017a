#pragma once
// Enumerations that the market windows' streams write by identifier.
#include "base/VdfTypes.h"

#include <QObject>

namespace MarketEnums {
Q_NAMESPACE

// The price scales under their stream identifiers, in the order of TPriceScale.
enum TStreamPriceScale : uint8_t {
    psAsIs,
    ps10000,
    ps1000,
    ps100,
    ps10,
    ps10th,
    ps100th,
    ps1000th,
    ps10000th,
    ps100000th,
    ps2nd,
    ps4th,
    ps8th,
    ps16th,
    ps32nd,
    ps64th,
    ps128th,
    ps256th,
    ps10thAnd4th,
    ps32ndAnd2nd,
    ps32ndAnd4th,
    ps32ndAnd10th,
    ps64thAnd2nd,
    ps64thAnd10th,
    ps1000000th,
    ps10000000th,
    ps100000000th,
};
Q_ENUM_NS(TStreamPriceScale)
// The mirror keeps TPriceScale's values one for one.
static_assert(int(ps100000000th) == int(::ps100000000th) && int(ps100000000th) + 1 == PriceScaleCount);

// How a row or window shows the time of its last quote.
enum TQuoteTimeMode : uint8_t { tmLocal, tmUTC, tmMarket };
Q_ENUM_NS(TQuoteTimeMode)

} // namespace MarketEnums

using MarketEnums::TQuoteTimeMode;

inline TPriceScale ToPriceScale(MarketEnums::TStreamPriceScale s)
{
    return s <= MarketEnums::ps100000000th ? TPriceScale(s) : ::psAsIs;
}
inline MarketEnums::TStreamPriceScale ToStreamPriceScale(TPriceScale s)
{
    return s < PriceScaleCount ? MarketEnums::TStreamPriceScale(s) : MarketEnums::psAsIs;
}
