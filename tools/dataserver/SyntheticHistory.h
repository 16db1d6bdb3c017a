#pragma once
// Synthetic history of a symbol: three years of daily bars ending at the
// symbol's start price, and for the last fifteen weekdays one-minute bars and
// ticks of the day session (14:30 to 21:00 UTC). Everything is made from the
// symbol's key and the day, so a symbol's history is the same on every
// request (on a given date).
#include "tools/dataserver/SyntheticMarket.h"

#include <cstdint>
#include <vector>

namespace dsrv {

struct TServerBar {
    double DateTime = 0; // days since 1899-12-30, UTC
    double Open = 0, High = 0, Low = 0, Close = 0;
    double Volume = 0, OpenInterest = 0;
};

constexpr int HistoryYears = 3;
constexpr int IntradayDayCount = 15;
constexpr int SessionStartMinute = 14 * 60 + 30;
constexpr int SessionMinutes = 390;
// A one-minute bar moves by a uniform step of up to half this share of the
// day's open either way.
constexpr double MinuteStep = 0.002;

class TSyntheticHistory {
public:
    // today: the current date (whole days); now: the current date-time.
    TSyntheticHistory(double today, double now) : FToday(today), FNow(now) {}

    // Every daily bar, oldest first.
    std::vector<TServerBar> Daily(const TSyntheticSymbol& s) const;
    // One-minute bars of one day (empty for a day without them).
    std::vector<TServerBar> Minutes(const TSyntheticSymbol& s, int day) const;
    // The ticks of one day.
    std::vector<TServerBar> Ticks(const TSyntheticSymbol& s, int day) const;
    // The weekdays with intraday data, oldest first.
    std::vector<int> IntradayDays() const;

    // Bars of periodicity code p: 65535 ticks, 1..1439 minutes, 1440 (and
    // any other code below 32768) daily, 32768 + n bars of n days. Either
    // those within [from, to] or, with count > 0, the last count bars. The
    // synthetic history ends when the symbol was made; the trades streamed
    // since follow it, so history and live trading agree.
    std::vector<TServerBar> Select(const TSyntheticSymbol& s, uint16_t p, double from, double to, int32_t count) const;

private:
    std::vector<TServerBar> SelectSynthetic(const TSyntheticSymbol& s, uint16_t p, double from, double to,
                                            int32_t count) const;

    double FToday, FNow;
};

// Now (UTC) as days since 1899-12-30.
double NowDateTime();
bool IsWeekday(int day);
// Bars of n minutes (from the session start) or n days made of finer bars.
std::vector<TServerBar> Group(const std::vector<TServerBar>& bars, int n, bool byDays);

} // namespace dsrv
