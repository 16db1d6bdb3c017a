// UTCToZoneTime over a million times spread across years, beside the tz
// database's own conversions of the same instants (QTimeZone and the C
// library's localtime_r).
#include "base/XvTimeZone.h"

#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Converts the same million instants from UTC to zone time by UTCToZoneTime, by QTimeZone and by
// localtime_r. Times() builds the instants once, and each benchmark fetches them before its loop.
// The results are summed and the sum handed to DoNotOptimize, so the compiler cannot drop the
// conversions.
constexpr int kCount = 1000000;

const std::vector<TDateTime>& Times()
{
    static const std::vector<TDateTime> times = [] {
        std::vector<TDateTime> v(kCount);
        const TDateTime start = EncodeDate(2015, 1, 1);
        // Steps of 0.004 day, or 345.6 seconds, so the times of day vary and both halves of each
        // year are covered.
        for (int i = 0; i < kCount; ++i)
            v[i] = start + i * (4000.0 / kCount) + 0.37; // about eleven years
        return v;
    }();
    return times;
}

void BM_UTCToZoneTime(benchmark::State& state)
{
    const auto& times = Times();
    for (auto _ : state) {
        double sum = 0;
        for (TDateTime t : times)
            sum += UTCToZoneTime(35, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_QTimeZoneOffset(benchmark::State& state)
{
    const auto& times = Times();
    const QTimeZone tz("America/New_York");
    for (auto _ : state) {
        double sum = 0;
        for (TDateTime t : times) {
            // Days become milliseconds since 1970: the first instant is 16436.37 days after it.
            // The offset comes back in seconds, so -18000 in winter adds -0.2083 day.
            const qint64 ms = qint64((t - UnixDateDelta) * MSecsPerDay);
            sum += t + tz.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)) / double(SecsPerDay);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_LocaltimeR(benchmark::State& state)
{
    const auto& times = Times();
    setenv("TZ", "America/New_York", 1);
    // localtime_r need not read TZ itself, so tzset loads the zone before the loop.
    tzset();
    for (auto _ : state) {
        double sum = 0;
        for (TDateTime t : times) {
            const time_t secs = time_t((t - UnixDateDelta) * SecsPerDay);
            struct tm tm;
            localtime_r(&secs, &tm);
            sum += t + tm.tm_gmtoff / double(SecsPerDay);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(BM_UTCToZoneTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTimeZoneOffset)->Unit(benchmark::kMillisecond);
// Registered last, so in the default order its change of TZ follows the other two.
BENCHMARK(BM_LocaltimeR)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
