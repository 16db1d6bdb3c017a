#include "serverfeed/feed/HistoryTask.h"

#include <algorithm>

uint16_t HistoryPeriodCode(const THistoryParams& params)
{
    if (params.Periodicity != hpIntraday)
        return kvt::PeriodDaily;
    return params.Interval == 0 ? kvt::PeriodTicks : static_cast<uint16_t>(params.Interval);
}

uint16_t PartialHistoryPeriodCode(const THistoryParams& params)
{
    if (params.Periodicity == hpIntraday)
        return params.Interval == 0 ? kvt::PeriodTicks : static_cast<uint16_t>(params.Interval);
    if (params.Interval < 2)
        return kvt::PeriodDaily;
    return static_cast<uint16_t>(params.Interval | kvt::PeriodDailyMultiple);
}

uint8_t HistoryKindOf(uint16_t code)
{
    if (code == kvt::PeriodTicks || code < kvt::PeriodDaily)
        return hpIntraday;
    if (code == 10080)
        return hpWeekly;
    if (code == 44640)
        return hpMonthly;
    return hpDaily;
}

THistoryRequestParams MakeTaskRequest(const std::string& ident, uint16_t code, const THistoryParams& params)
{
    if (params.RangeKind == rkLastCount)
        return MakeHistoryCountParams(ident, code, params.Count, params.CountUnit);
    return MakeHistoryRangeParams(ident, code, params.Range.FromDate, params.Range.ToDate);
}

THistoryTask::THistoryTask(const std::string& ident, uint16_t code, double from, double to, bool blocks)
    : TTask(tkHistory, ident, code), From(from), To(to), Blocks(blocks)
{
}

std::vector<THistoryBar> THistoryTask::TakeBars()
{
    std::stable_sort(Parts.begin(), Parts.end(), [](const auto& a, const auto& b) {
        return !a.empty() && !b.empty() && a.front().DateTime < b.front().DateTime;
    });
    size_t n = 0;
    for (const auto& part : Parts)
        n += part.size();
    std::vector<THistoryBar> bars;
    bars.reserve(n);
    for (const auto& part : Parts)
        bars.insert(bars.end(), part.begin(), part.end());
    Parts.clear();
    return bars;
}

std::shared_ptr<THistoryTask> FindHistoryTask(const std::vector<std::shared_ptr<THistoryTask>>& tasks, int32_t id)
{
    for (const auto& t : tasks)
        if (t->RequestId == id)
            return t;
    return nullptr;
}
