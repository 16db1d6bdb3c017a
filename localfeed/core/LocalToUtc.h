#pragma once
// Converts wall-clock date-times of one time zone (the computer's, unless
// told otherwise) to UTC. The offset found for one conversion is kept with
// the span between the zone's transitions around it, so a run of bars costs
// one zone lookup per transition crossed, not one per bar.
#include "platform/DateTime.h"

#include <QTimeZone>

namespace localfeed {

class TLocalToUtc {
public:
    TLocalToUtc(); // the computer's zone
    explicit TLocalToUtc(const QTimeZone& zone);

    TDateTime Convert(TDateTime local);

private:
    QTimeZone FZone;
    bool FValid = false;
    double FOffsetDays = 0;
    // UTC span, in TDateTime, in which FOffsetDays holds.
    double FFrom = 0, FTo = 0;
};

} // namespace localfeed
