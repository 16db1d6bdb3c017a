#pragma once
// The text of a price in a display scale, and the date helpers of bar periods.
#include "base/VdfTypes.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

// The price in the scale: decimal scales round to their digits, fractional
// scales write the whole part, "^" (or the decimal separator for tenths,
// hundredths, ...) and the numerator. Unless keepZeros, trailing zeros of a
// decimal fraction are dropped; a fraction of 32 keeps its digits, since
// dropping them would change the value read. NaN and infinities give "";
// a value beyond what the scale's units count in 64 bits is written in
// exponent form ("1.7E+308").
std::string FormatPrice(TPriceScale scale, bool keepZeros, double value, char decimalSeparator = '.');
// The integer part of the value, zero-padded to at least digits digits.
std::string FormatZeroPadded(int digits, double value);

// The date with its time of day, in whole seconds, rounded up to the next
// multiple of minutes (a time on a boundary stays). Minutes of 0 or less
// leave the date as it is.
TDateTime RoundUpToMinutes(int minutes, TDateTime date);
// The whole day of a date and the whole seconds of its time, as
// RoundUpToMinutes counts them (the time rounded to the millisecond first).
void SplitToSeconds(TDateTime date, double& day, int64_t& seconds);
// The value when it is a multiple of divisor, else the next multiple.
int64_t RoundUpToMultiple(int64_t divisor, int64_t value);
// The day's 23:59:59.
TDateTime LastSecondOfDay(TDateTime date);
// The date and time without milliseconds, or without seconds and milliseconds.
TDateTime TruncToSecond(TDateTime date);
TDateTime TruncToMinute(TDateTime date);
