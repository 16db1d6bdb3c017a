/*
 * Subtracts a remembered zone offset from local times and asks the zone again only when the result
 * leaves the UTC span found for that offset.
 */
#include "localfeed/core/LocalToUtc.h"

#include <QDateTime>
#include <limits>

namespace localfeed {

namespace {

constexpr double kSecsPerDay = 86400.0;

TDateTime FromMSecs(qint64 msecsSinceEpoch)
{
    return double(msecsSinceEpoch) / 1000.0 / kSecsPerDay + UnixDateDelta;
}

} // namespace

TLocalToUtc::TLocalToUtc() : FZone(QTimeZone::systemTimeZone()) {}

TLocalToUtc::TLocalToUtc(const QTimeZone& zone) : FZone(zone) {}

TDateTime TLocalToUtc::Convert(TDateTime local)
{
    if (FValid) {
        // The span is in UTC, so the old offset is tried first and its result tested. The end is
        // excluded because the new offset already holds at the transition itself.
        const double utc = local - FOffsetDays;
        if (utc >= FFrom && utc < FTo)
            return utc;
    }
    const QDateTime wall = DateTimeToQDateTime(local);
    const QDateTime zoned(wall.date(), wall.time(), FZone);
    if (!zoned.isValid())
        return local;
    const qint64 utcMs = zoned.toMSecsSinceEpoch();
    FOffsetDays = zoned.offsetFromUtc() / kSecsPerDay;
    FFrom = -std::numeric_limits<double>::infinity();
    FTo = std::numeric_limits<double>::infinity();
    if (FZone.hasTransitions()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
        // previousTransition looks strictly before its argument; the added millisecond lets a
        // transition at this very instant count as the start of the span.
        const QTimeZone::OffsetData prev = FZone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = FZone.nextTransition(at);
        if (prev.atUtc.isValid())
            FFrom = FromMSecs(prev.atUtc.toMSecsSinceEpoch());
        if (next.atUtc.isValid())
            FTo = FromMSecs(next.atUtc.toMSecsSinceEpoch());
    }
    FValid = true;
    return local - FOffsetDays;
}

} // namespace localfeed
