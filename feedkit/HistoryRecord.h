#pragma once
// The host's history record of a feed's own bar. Every feed keeps its bars in
// a type of its own with the same price fields (DateTime, Open, High, Low,
// Close, Volume, OpenInterest); this is the one place that copies them.
#include "core/contract/DataFeedTypes.h"

#include <cstdint>

// Fills every field of out from bar.
template <class TBar> void ToHistoryData(const TBar& bar, uint8_t periodicity, int32_t interval, THistoryData& out)
{
    out.DateTime = bar.DateTime;
    out.Open = bar.Open;
    out.Close = bar.Close;
    out.High = bar.High;
    out.Low = bar.Low;
    out.Volume = bar.Volume;
    out.OpenInterest = bar.OpenInterest;
    out.Periodicity = periodicity;
    out.Interval = interval;
}
