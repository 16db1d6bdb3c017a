/*
 * Turns the host's history parameters into period codes and server requests, and puts the answers
 * in order. TBlockSpans remembers which times have already gone out, so that repeats in later
 * blocks can be dropped, while TakeBars joins the collected parts into one list.
 */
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
    // Bit 15 marks a count of days: an interval of 5 becomes 32768 + 5 = 32773.
    return static_cast<uint16_t>(params.Interval | kvt::PeriodDailyMultiple);
}

uint8_t HistoryKindOf(uint16_t code)
{
    // Ticks are 65535, far above the minute codes, so they need a test of their own.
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

double BarLength(uint16_t code)
{
    // Tested first because 65535 has bit 15 set too and would pass for a multiple of days.
    if (code == kvt::PeriodTicks)
        return 0;
    if (code & kvt::PeriodDailyMultiple)
        return double(code & ~kvt::PeriodDailyMultiple);
    return code / 1440.0; // minutes: daily 1, weekly 7, monthly 31
}

size_t TBlockSpans::Admit(std::vector<THistoryBar>& bars, size_t perStamp)
{
    size_t kept = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const THistoryBar& bar = bars[i];
        // Edge times are looked up before spans: once spans are joined, an old edge can lie inside
        // one, yet new bars of that time are still let through up to perStamp.
        if (const auto edge = FEdges.find(bar.DateTime); edge != FEdges.end()) {
            std::vector<THistoryBar>& out = edge->second;
            if (out.size() >= perStamp ||
                std::any_of(out.begin(), out.end(), [&](const THistoryBar& b) { return SameBar(b, bar); }))
                continue;
            out.push_back(bar);
        } else if (Inside(bar.DateTime)) {
            continue;
        }
        // Compacts in place; kept never passes i, so no bar is overwritten before it is read.
        bars[kept++] = bar;
    }
    const size_t left = bars.size() - kept;
    bars.resize(kept);
    if (bars.empty())
        return left;
    const auto earlier = [](const THistoryBar& a, const THistoryBar& b) { return a.DateTime < b.DateTime; };
    // An edge already in FEdges got this block's bars in the loop above. A new one takes all the
    // block's bars of its time, which equal_range finds because the bars are ordered.
    for (const THistoryBar* edge : {&bars.front(), &bars.back()})
        if (!FEdges.count(edge->DateTime)) {
            const auto run = std::equal_range(bars.begin(), bars.end(), *edge, earlier);
            FEdges[edge->DateTime].assign(run.first, run.second);
        }
    // The block's span, joined with those it meets.
    double first = bars.front().DateTime, last = bars.back().DateTime;
    // Walks back from the last span that starts at or before the block's end. With spans 1-3 and
    // 5-7, a block 3-5 takes in both and leaves 1-7.
    for (auto it = FSpans.upper_bound(last); it != FSpans.begin();) {
        const auto before = std::prev(it);
        if (before->second < first)
            break;
        first = std::min(first, before->first);
        last = std::max(last, before->second);
        it = FSpans.erase(before);
    }
    FSpans[first] = last;
    return left;
}

bool TBlockSpans::Inside(double t) const
{
    // Spans are disjoint, so only the last one starting at or before t can hold it.
    auto it = FSpans.upper_bound(t);
    if (it == FSpans.begin())
        return false;
    --it;
    return it->first < t && t < it->second;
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
