/*
 * Builds price series from seeded random walks and stores none of them, so every call recomputes
 * what it returns. The series nest: daily bars come first, a day's minute bars are bent to fit
 * that day's open and close, and ticks are drawn inside each minute bar. Select ends the synthetic
 * part at the symbol's first live trade, lets SelectSynthetic pick and group it, then adds the
 * streamed trades. The number and order of random draws shape the result, so an added or dropped
 * draw changes the values drawn after it.
 */
#include "tools/dataserver/SyntheticHistory.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dsrv {

namespace {

double Unit(uint64_t& state)
{
    // The top 53 bits fill a double's precision exactly, so the result stays below 1; each call
    // also moves state on.
    return double(SplitMix(state) >> 11) * (1.0 / 9007199254740992.0);
}

double Cents(double v)
{
    // Prices are whole cents and at least one: 12.346 becomes 12.35 and 0.004 becomes 0.01.
    return std::max(0.01, std::round(v * 100) / 100);
}

// Bars must be merged oldest first, since into keeps its own time and open while the close comes
// from b.
void Merge(TServerBar& into, const TServerBar& b)
{
    into.High = std::max(into.High, b.High);
    into.Low = std::min(into.Low, b.Low);
    into.Close = b.Close;
    into.Volume += b.Volume;
    into.OpenInterest = b.OpenInterest;
}

} // namespace

double NowDateTime()
{
    const double unixSeconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // 25569 is the day number of 1970-01-01 counted from 1899-12-30.
    return 25569.0 + unixSeconds / 86400.0;
}

bool IsWeekday(int day)
{
    // The second modulo keeps days before 1 in range, where C++ gives a negative remainder: day 0
    // yields 6, a Saturday.
    const int weekday = ((day - 1) % 7 + 7) % 7; // day 1 (1899-12-31) was a Sunday: 0 Sunday .. 6 Saturday
    return weekday != 0 && weekday != 6;
}

// Walks backwards from today, so the newest weekday closes at StartPrice and each older close
// follows from the open of the weekday after it.
std::vector<TServerBar> TSyntheticHistory::Daily(const TSyntheticSymbol& s) const
{
    const int last = int(FToday);
    std::vector<TServerBar> bars;
    uint64_t state = s.Key ^ 0x4441494C59ull;
    double close = s.StartPrice;
    for (int day = last; day > last - 365 * HistoryYears; --day) {
        if (!IsWeekday(day))
            continue;
        TServerBar b;
        b.DateTime = day;
        b.Close = Cents(close);
        // The open is derived from the close with a move of up to 1.5% either way: a close of 100
        // gives an open between about 98.52 and 101.52.
        b.Open = Cents(b.Close / (1 + (Unit(state) - 0.5) * 0.03));
        b.High = Cents(std::max(b.Open, b.Close) * (1 + Unit(state) * 0.01));
        b.Low = Cents(std::min(b.Open, b.Close) * (1 - Unit(state) * 0.01));
        b.Volume = std::round(100000 + Unit(state) * 900000);
        b.OpenInterest = std::round(5000 + Unit(state) * 1000);
        bars.push_back(b);
        // The gap to the previous weekday's close is at most 0.2%, and the floor of 1 keeps a long
        // decline away from zero.
        close = std::max(1.0, b.Open * (1 + (Unit(state) - 0.5) * 0.004));
    }
    std::reverse(bars.begin(), bars.end());
    return bars;
}

std::vector<int> TSyntheticHistory::IntradayDays() const
{
    std::vector<int> days;
    for (int day = int(FToday); int(days.size()) < IntradayDayCount; --day)
        if (IsWeekday(day))
            days.push_back(day);
    // Minutes runs a binary search over these days, so they must ascend.
    std::reverse(days.begin(), days.end());
    return days;
}

std::vector<TServerBar> TSyntheticHistory::Minutes(const TSyntheticSymbol& s, int day) const
{
    const std::vector<int> days = IntradayDays();
    if (!std::binary_search(days.begin(), days.end(), day))
        return {};
    const std::vector<TServerBar> daily = Daily(s);
    auto it = std::lower_bound(daily.begin(), daily.end(), double(day),
                               [](const TServerBar& b, double d) { return b.DateTime < d; });
    if (it == daily.end() || it->DateTime != day)
        return {};
    // A walk from the day's open bent to end at its close.
    uint64_t state = s.Key ^ (uint64_t(day) * 0x9E3779B97F4A7C15ull) ^ 0x4D494Eull;
    // The walk is drawn for the full session even while the day is running, so a later FNow on the
    // same date adds bars without changing earlier ones.
    std::vector<double> walk(SessionMinutes + 1, 0.0);
    for (int i = 1; i <= SessionMinutes; ++i)
        walk[size_t(i)] = walk[size_t(i - 1)] + (Unit(state) - 0.5) * MinuteStep * it->Open;
    // The surplus of the walk over the day's real move, taken off in proportion to the time
    // passed. With an open of 100, a close of 101 and a walk ending at +3, bend is 2: halfway 1 is
    // subtracted, and the last bar closes at 100 + 3 - 2 = 101.
    const double bend = walk.back() - (it->Close - it->Open);
    std::vector<TServerBar> bars;
    for (int i = 0; i < SessionMinutes; ++i) {
        TServerBar b;
        b.DateTime = day + (SessionStartMinute + i) / 1440.0;
        if (b.DateTime > FNow)
            break;
        b.Open = Cents(it->Open + walk[size_t(i)] - bend * i / SessionMinutes);
        // The same expression gives the next bar's open, so consecutive minutes join without a
        // gap.
        b.Close = Cents(it->Open + walk[size_t(i + 1)] - bend * (i + 1) / SessionMinutes);
        b.High = Cents(std::max(b.Open, b.Close) * (1 + Unit(state) * 0.001));
        b.Low = Cents(std::min(b.Open, b.Close) * (1 - Unit(state) * 0.001));
        b.Volume = 100 * std::round(1 + Unit(state) * 50);
        bars.push_back(b);
    }
    return bars;
}

std::vector<TServerBar> TSyntheticHistory::Ticks(const TSyntheticSymbol& s, int day) const
{
    std::vector<TServerBar> ticks;
    for (const TServerBar& m : Minutes(s, day)) {
        // Seeded from the minute's time instead of a state running through the day, so a minute's
        // ticks do not depend on how many came before.
        uint64_t state = s.Key ^ (uint64_t(m.DateTime * 1440) * 0xBF58476D1CE4E5B9ull) ^ 0x5449434Bull;
        const int n = 1 + int(Unit(state) * 5);
        std::vector<int> msecs;
        for (int i = 0; i < n; ++i)
            msecs.push_back(int(Unit(state) * 60000));
        // Sorted before prices are assigned, so that the open goes to the earliest tick and the
        // close to the latest; a lone tick takes the open.
        std::sort(msecs.begin(), msecs.end());
        for (int i = 0; i < n; ++i) {
            TServerBar t;
            t.DateTime = m.DateTime + msecs[size_t(i)] / 86400000.0;
            if (t.DateTime > FNow)
                break;
            const double price = i == 0 ? m.Open : i == n - 1 ? m.Close : m.Low + Unit(state) * (m.High - m.Low);
            t.Open = t.High = t.Low = t.Close = Cents(price);
            t.Volume = 100 * std::round(1 + Unit(state) * 10);
            ticks.push_back(t);
        }
    }
    return ticks;
}

// Only the newest group is compared, so bars must be in time order, and n must be above zero.
std::vector<TServerBar> Group(const std::vector<TServerBar>& bars, int n, bool byDays)
{
    std::vector<TServerBar> out;
    int64_t current = -1;
    for (size_t i = 0; i < bars.size(); ++i) {
        const TServerBar& b = bars[i];
        int64_t key;
        double time;
        if (byDays) {
            // Day groups count bars, not dates, from the first bar given; the last group may be
            // short.
            key = int64_t(i) / n;
            time = b.DateTime;
        } else {
            const int day = int(std::floor(b.DateTime));
            // Rounding recovers the whole minute from the inexact day fraction. With n = 60, a bar
            // at 15:45 is minute 75, falls in bucket 1 and is dated 15:30.
            const int minute = int(std::llround((b.DateTime - day) * 1440)) - SessionStartMinute;
            const int bucket = minute / n;
            key = int64_t(day) * 1440 + bucket;
            time = day + (SessionStartMinute + bucket * n) / 1440.0;
        }
        if (key != current) {
            current = key;
            out.push_back(b);
            out.back().DateTime = time;
        } else {
            Merge(out.back(), b);
        }
    }
    return out;
}

std::vector<TServerBar> TSyntheticHistory::Select(const TSyntheticSymbol& s, uint16_t p, double from, double to,
                                                  int32_t count) const
{
    const double cut = s.Created > 0 ? std::min(FNow, s.Created) : FNow;
    // FToday is passed on unchanged because the daily walk starts from it; only the minutes and
    // ticks stop at cut.
    std::vector<TServerBar> bars = TSyntheticHistory(FToday, cut).SelectSynthetic(s, p, from, to, count);
    // The streamed trades as ticks, or folded into bars of n minutes (from
    // the session start, on the same grid as the synthetic ones) or of days.
    const bool ticks = p == 65535, minutes = p >= 1 && p < 1440;
    for (const TSyntheticSymbol::TTrade& t : s.Trades) {
        if (t.DateTime > FNow)
            break;
        TServerBar b;
        b.DateTime = t.DateTime;
        b.Open = b.High = b.Low = b.Close = t.Price;
        b.Volume = t.Size;
        if (!ticks) {
            if (minutes) {
                const int64_t minute = int64_t(std::floor(t.DateTime * 1440)) - SessionStartMinute;
                // Rounds down to the start of a bar, with a separate form for negative values
                // because integer division rounds towards zero. With p = 60, a trade at 15:47 goes
                // to the bar of 15:30.
                const int64_t start = (minute >= 0 ? minute / p : (minute - p + 1) / p) * p + SessionStartMinute;
                b.DateTime = double(start) / 1440;
            } else {
                b.DateTime = std::floor(t.DateTime);
            }
            // Folded into the last bar when the trade falls in it: the same
            // minute bar, the same day, or within the days of a group.
            const int days = p > 32768 ? std::max(1, p - 32768) : 1;
            const bool within =
                !bars.empty() &&
                (minutes ? std::llround(bars.back().DateTime * 1440) == std::llround(b.DateTime * 1440)
                         : b.DateTime >= bars.back().DateTime && b.DateTime < bars.back().DateTime + days);
            if (within) {
                Merge(bars.back(), b);
                continue;
            }
        }
        bars.push_back(b);
    }
    // Trimmed a second time because the trades may have added bars; a positive count ignores from
    // and to.
    if (count > 0) {
        if (bars.size() > size_t(count))
            bars.erase(bars.begin(), bars.end() - count);
        return bars;
    }
    std::erase_if(bars, [&](const TServerBar& b) { return b.DateTime < from || (to > 0 && b.DateTime > to); });
    return bars;
}

std::vector<TServerBar> TSyntheticHistory::SelectSynthetic(const TSyntheticSymbol& s, uint16_t p, double from,
                                                           double to, int32_t count) const
{
    const bool ticks = p == 65535;
    const bool intraday = ticks || (p >= 1 && p < 1440);
    std::vector<TServerBar> bars;
    if (intraday) {
        // Whole days, newest last, only as many as the request needs.
        const std::vector<int> days = IntradayDays();
        std::vector<std::vector<TServerBar>> perDay;
        size_t have = 0;
        // Goes from the newest day back so that a counted request can stop early. For 10 hourly
        // bars, two full sessions give 7 each, and the 4 oldest of the 14 are dropped below.
        for (auto it = days.rbegin(); it != days.rend(); ++it) {
            if (count <= 0 && (*it > to && to > 0))
                continue;
            if (count <= 0 && *it + 1 < from)
                break;
            std::vector<TServerBar> dayBars = ticks ? Ticks(s, *it) : Group(Minutes(s, *it), p, false);
            have += dayBars.size();
            perDay.push_back(std::move(dayBars));
            if (count > 0 && have >= size_t(count))
                break;
        }
        // The days were collected newest first, so they are joined in reverse.
        for (auto it = perDay.rbegin(); it != perDay.rend(); ++it)
            bars.insert(bars.end(), it->begin(), it->end());
    } else {
        bars = Daily(s);
        // Grouped before any trimming, so the group boundaries do not depend on the range or count
        // requested.
        if (p > 32768 && p - 32768 >= 2)
            bars = Group(bars, p - 32768, true);
    }
    if (count > 0) {
        if (bars.size() > size_t(count))
            bars.erase(bars.begin(), bars.end() - count);
        return bars;
    }
    std::erase_if(bars, [&](const TServerBar& b) { return b.DateTime < from || (to > 0 && b.DateTime > to); });
    return bars;
}

} // namespace dsrv
