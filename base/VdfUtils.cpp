#include "base/VdfUtils.h"

#include "base/Conversions.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Above this the scaled value no longer fits a 64-bit integer.
constexpr double kMaxScaled = 9.0e18;

int64_t Pow10(int n)
{
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

void AppendPadded(std::string& out, int digits, int64_t value)
{
    // A precision of 0 would print nothing for 0.
    digits = digits < 1 ? 1 : digits > 20 ? 20 : digits;
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.*lld", digits, static_cast<long long>(value));
    out.append(buf, size_t(n));
}

// Splits a date into its whole day and the milliseconds of its time.
void SplitMs(TDateTime date, double& day, int64_t& ms)
{
    day = std::floor(date);
    ms = Round((date - day) * double(MSecsPerDay));
}

// A value too large for any scale's digits (beyond what 64 bits count) in
// exponent form with at most 15 significant digits: "1.7E+308", not the
// 309 digits of its integer part.
std::string HugeText(double value)
{
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.15G", value);
    return std::string(buf, size_t(n));
}

} // namespace

std::string FormatPrice(TPriceScale scale, bool keepZeros, double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        return std::string();
    const TPriceScaleFormat& f = PriceScaleFormat(scale);
    std::string text;
    if (!f.Fractional) {
        const int64_t unit = Pow10(f.Digits);
        const double units = value / double(unit);
        if (std::fabs(units) * double(unit) >= kMaxScaled)
            return HugeText(value);
        AppendPadded(text, f.Digits, Round(units) * unit);
        return text;
    }
    // Counted in the smallest part of the scale, so no fraction is lost to
    // binary rounding: total = whole x parts + numerator x subdivision + sub.
    const int64_t sub = f.Subdivision > 0 ? f.Subdivision : 1;
    const int64_t parts = int64_t(f.Denominator) * sub;
    const double scaled = std::fabs(value) * double(parts);
    if (scaled >= kMaxScaled)
        return HugeText(value);
    const int64_t total = Round(scaled);
    const int64_t whole = total / parts;
    const int64_t rest = total % parts;
    const bool decimal = f.Denominator % 10 == 0;
    if (value < 0 && total != 0)
        text += '-';
    text += std::to_string(whole);
    text += decimal ? decimalSeparator : '^';
    AppendPadded(text, f.Digits, rest / sub);
    if (f.Subdivision > 0) {
        text += char('0' + rest % sub % 10);
        return text;
    }
    if (!keepZeros && decimal) {
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
        if (text.back() == decimalSeparator)
            text.pop_back();
    }
    return text;
}

std::string FormatZeroPadded(int digits, double value)
{
    std::string text;
    if (!std::isfinite(value))
        return text;
    if (std::fabs(value) >= kMaxScaled) {
        // Room for the 309 digits of the largest double, its sign and the end.
        char buf[320];
        const int n = std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
        return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
    }
    AppendPadded(text, digits, Trunc(value));
    return text;
}

TDateTime RoundUpToMinutes(int minutes, TDateTime date)
{
    if (minutes <= 0)
        return date;
    double day;
    int64_t seconds;
    SplitToSeconds(date, day, seconds);
    return day + double(RoundUpToMultiple(int64_t(minutes) * 60, seconds)) / SecsPerDay;
}

void SplitToSeconds(TDateTime date, double& day, int64_t& seconds)
{
    int64_t ms;
    SplitMs(date, day, ms);
    seconds = ms / 1000;
}

int64_t RoundUpToMultiple(int64_t divisor, int64_t value)
{
    if (divisor <= 0)
        return value;
    const int64_t r = value % divisor;
    if (r == 0)
        return value;
    return r > 0 ? value - r + divisor : value - r;
}

TDateTime LastSecondOfDay(TDateTime date)
{
    return DayLastSecond(date);
}

TDateTime TruncToSecond(TDateTime date)
{
    double day;
    int64_t ms;
    SplitMs(date, day, ms);
    return day + double(ms - ms % 1000) / double(MSecsPerDay);
}

TDateTime TruncToMinute(TDateTime date)
{
    double day;
    int64_t ms;
    SplitMs(date, day, ms);
    return day + double(ms - ms % 60000) / double(MSecsPerDay);
}
