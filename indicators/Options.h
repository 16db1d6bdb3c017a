#pragma once
// Option expiration dates, option prices (Black and Black-Scholes) and the
// implied volatility search.
#include "indicators/IndicatorCalculator.h"
#include "platform/DateTime.h"

// The third Friday of a month.
TDateTime ThirdFriday(int Year, int Month);

// Whole days from each bar's date to the third Friday of the month Months - 1
// months after the bar's month; negative once that Friday has passed.
class TNext3dFridayImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Dates, TIntArray& Dest, int Start, int BarCount, int Months);
};

// Calendar days from Date to the expiration (the third Friday of Month and
// Year), both days counted; 0 once it has passed or for an invalid month.
int DaysToExpiration(int Month, int Year, TDateTime Date);

// Standard normal distribution (Abramowitz and Stegun 26.2.17).
double CumulativeNormal(double X);

// Option prices with T = Days * 0.002739 years; never below the intrinsic
// value, a put never above the strike. Invalid inputs (a price, strike,
// volatility, day count or rate that is not positive) give the intrinsic value.
double OptionPriceBlack(double Days, bool IsCall, double Strike, double Price, double RatePercent,
                        double VolatilityPercent);
double OptionPriceBlackScholes(double Days, bool IsCall, double Strike, double Price, double RatePercent,
                               double VolatilityPercent);

// Implied volatility in percent (steps of 1, then back in steps of 0.1), 0
// where the search fails. Model 1 is Black's, any other Black-Scholes.
class TImpliedVolImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& OptionPrice, const TDoubleArray& Underlying, const TDoubleArray& Dates,
                   TDoubleArray& Dest, int Start, int BarCount, int Month, int Year, bool IsCall, int Model,
                   double Strike, double RatePercent);
};
