/*
 * Finds option expiration days, prices options and searches for the volatility that explains a
 * market price. ThirdFriday supplies the expiration for both day counts. The volatility search
 * turns each bar's date into days left and calls one of the two public price functions repeatedly;
 * both lead to the same OptionPrice. Nothing is kept between calls, so each bar's result depends
 * only on that bar's inputs and the parameters.
 */
#include "indicators/Options.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

TDateTime ThirdFriday(int Year, int Month)
{
    const TDateTime first = EncodeDate(Year, Month, 1);
    // A month starting on Sunday (w = 1) gives first + 19, the 20th. Saturday needs its own case
    // because its first Friday is six days later: first + 20 is the 21st, while 21 - w would give
    // the 14th.
    const int w = DayOfWeek(first); // 1 Sunday .. 7 Saturday
    return first + (w == 7 ? 21 : 21 - w) - 1;
}

void TNext3dFridayImpl::Calculate(const TDoubleArray& Dates, TIntArray& Dest, int Start, int BarCount, int Months)
{
    GrowIntArray(Dest, BarCount);
    // The days [from, to) of the month of the last bar decoded and the
    // expiration that goes with it: a date is decoded once per month.
    double from = 1, to = 0;
    TDateTime expiration = NaN;
    for (int i = std::clamp(Start, 0, std::max(BarCount, 0)); i < BarCount; ++i) {
        Dest[i] = 0;
        if (!Present(Dates[i]) || Dates[i] < 1 - DateDelta || Dates[i] > 2958465)
            continue;
        // The range starts out empty (from 1 to 0), so the first usable date is always decoded.
        if (Dates[i] < from || Dates[i] >= to) {
            int year, month, day;
            DecodeDate(Dates[i], year, month, day);
            // To a millisecond before the next month, which a date there
            // rounds into; dates before 1899, whose time runs backwards,
            // are always decoded.
            from = Dates[i] >= 0 ? EncodeDate(year, month, 1) : 1;
            // December 9999 has no following month that can be encoded, so its 31 days are added
            // instead.
            to = Dates[i] >= 0 ? (month == 12 ? (year < 9999 ? EncodeDate(year + 1, 1, 1) : from + 31)
                                              : EncodeDate(year, month + 1, 1)) -
                                     1.0 / MSecsPerDay
                               : 0;
            // Months counted from year 0, with Months = 1 meaning the bar's own month: November
            // 2024 with Months 3 gives 24288 + 10 + 2 = 24300, which is January 2025.
            const int64_t index = year * 12 + (month - 1) + (int64_t(Months) - 1);
            const int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
            expiration = y < 1 || y > 9999 ? NaN : ThirdFriday(int(y), int(index - y * 12 + 1));
        }
        // Trunc cuts towards zero, so 2.25 days left give 2, and half a day past the expiration
        // still gives 0, the same value as a missing date.
        if (!IsNan(expiration))
            Dest[i] = static_cast<int>(Trunc(expiration - Dates[i]));
    }
}

int DaysToExpiration(int Month, int Year, TDateTime Date)
{
    if (Month < 1 || Month > 12 || Year < 1 || Year > 9999 || !std::isfinite(Date))
        return 0;
    // Times of day are dropped before subtracting, so the expiration day itself counts as 1 and
    // the day after as 0.
    const int64_t days = Trunc(ThirdFriday(Year, Month)) - Trunc(Date) + 1;
    return days < 0 ? 0 : static_cast<int>(std::min<int64_t>(days, 1 << 30));
}

double CumulativeNormal(double X)
{
    const double x = std::fabs(X);
    const double t = 1 / (1 + 0.2316419 * x);
    const double poly = t * (0.31938153 + t * (-0.3565638 + t * (1.78147794 + t * (-1.821256 + t * 1.33027443))));
    const double n = 1 - 0.3989423 * std::pow(2.71828183, -x * x / 2) * poly;
    // The polynomial holds for x >= 0 only; negative X uses the symmetry of the curve. Both
    // branches give about 0.5 at 0.
    return X <= 0 ? 1 - n : n;
}

namespace {

double OptionPrice(bool Futures, double Days, bool IsCall, double Strike, double Price, double RatePercent,
                   double VolatilityPercent)
{
    const double s = Price, k = Strike;
    const double sigma = VolatilityPercent / 100, r = RatePercent / 100, t = Days * 0.002739;
    // Written as a negated test so that NaN inputs land here too. It also keeps root above from
    // being needed at zero volatility, where d1 would divide by 0.
    if (!(s > 0 && k > 0 && sigma > 0 && Days > 0 && RatePercent > 0))
        return IsCall ? std::max(s - k, 0.0) : std::max(k - s, 0.0);
    const double d = std::exp(-r * t), root = sigma * std::sqrt(t);
    // Black's model has no drift term, as the futures price already includes the carry.
    const double d1 = (std::log(s / k) + t * ((Futures ? 0 : r) + sigma * sigma / 2)) / root, d2 = d1 - root;
    double price;
    if (Futures)
        price = IsCall ? d * (s * CumulativeNormal(d1) - k * CumulativeNormal(d2))
                       : d * (k * CumulativeNormal(-d2) - s * CumulativeNormal(-d1));
    else
        price = IsCall ? s * CumulativeNormal(d1) - k * d * CumulativeNormal(d2)
                       : k * d * CumulativeNormal(-d2) - s * CumulativeNormal(-d1);
    // Discounting can push the formula below the intrinsic value: a future at 200 with strike 100
    // and d = 0.95 gives about 95, which is raised to 100.
    if (IsCall)
        return std::max(price, s - k);
    return std::max(std::min(price, k), k - s);
}

} // namespace

double OptionPriceBlack(double Days, bool IsCall, double Strike, double Price, double RatePercent,
                        double VolatilityPercent)
{
    return OptionPrice(true, Days, IsCall, Strike, Price, RatePercent, VolatilityPercent);
}

double OptionPriceBlackScholes(double Days, bool IsCall, double Strike, double Price, double RatePercent,
                               double VolatilityPercent)
{
    return OptionPrice(false, Days, IsCall, Strike, Price, RatePercent, VolatilityPercent);
}

void TImpliedVolImpl::Calculate(const TDoubleArray& OptionPrice, const TDoubleArray& Underlying,
                                const TDoubleArray& Dates, TDoubleArray& Dest, int Start, int BarCount, int Month,
                                int Year, bool IsCall, int Model, double Strike, double RatePercent)
{
    // The parameter OptionPrice hides the function of that name here, so pricing goes through the
    // public wrappers.
    const auto model = Model == 1 ? OptionPriceBlack : OptionPriceBlackScholes;
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = 0;
        const double market = OptionPrice[i], underlying = Underlying[i];
        if (Month < 1 || Month > 12 || Strike == 0 || RatePercent == 0 || !Present(market) || market == 0 ||
            !Present(underlying) || underlying == 0)
            continue;
        const int days = DaysToExpiration(Month, Year, Dates[i]);
        const auto price = [&](double v) { return model(days, IsCall, Strike, underlying, RatePercent, v); };
        // Each phase gives up after 100 steps.
        double v = 0;
        int steps = 0;
        // Volatility rises from 0, where the price is the intrinsic value, to at most 100 percent.
        while (steps <= 100 && price(v) < market)
            if (++steps <= 100)
                v += 1;
        if (steps > 100)
            continue;
        steps = 0;
        // Stops at the first step not above the market: for a true value of 23.45 the rise ends at
        // 24 and this returns about 23.4.
        while (steps <= 100 && price(v) > market)
            if (++steps <= 100)
                v -= 0.1;
        // A market price below the intrinsic value ends here, since lowering v below 0 no longer
        // changes the price.
        if (steps > 100)
            continue;
        Dest[i] = v;
    }
}
