#pragma once
// The one way the chart writes a price or a bar's date for the trader: a
// price in its symbol's price scale (never more decimals than the scale has,
// never float noise), a bar's date without a time of day for daily and
// longer bars.
#include "base/VdfTypes.h"
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"

#include <QString>

// The decimals that values Step apart need so that neighbours differ (0..8;
// 0 for a step that is not positive).
int StepDigits(double Step);

// The step of labels Step apart as Scale writes them: Step itself when it
// is a whole number of the scale's finest part, else the next round step
// that is (a whole number of tenths, halves, quarters ... or of the whole
// unit), so that labels are exact, distinct and evenly apart. Step itself
// for prices "as is" and for a step that is not positive.
double LabelStep(TPriceScale Scale, double Step);

// A scale of tenths, hundredths and so on, written with a decimal point.
bool DecimalScale(TPriceScale Scale);

// Value in Scale; "" for NaN and infinities. A decimal scale (1/10 ..
// 1/100000000) writes at least MinDigits decimals but never more than the
// scale has, trailing zeros past MinDigits dropped; "as is" writes MinDigits
// decimals; whole-number and fractional scales write as FormatPrice does.
QString PriceText(TPriceScale Scale, double Value, int MinDigits = 0);
// The decimals PriceText(Scale, Value) writes; 0 for other than decimal
// scales and for NaN.
int PriceDigits(TPriceScale Scale, double Value);
// Value rounded to Digits decimals and written with exactly that many in a
// decimal scale (never more than the scale has); as PriceText otherwise.
QString PriceTextFixed(TPriceScale Scale, double Value, int Digits);
// A computed figure (a change, a total) in Scale: Value rounded to Digits
// decimals in a decimal scale (never more than the scale has), trailing
// zeros dropped as PriceText drops them; as PriceText otherwise.
QString ComputedPriceText(TPriceScale Scale, double Value, int Digits);
// The price a source stored as Value: for a source of single-precision
// numbers (a price file) a value that is a float, or a float taken to four
// decimals, is the shortest decimal that a file's writer stores as that
// float, rounding to the nearest float or truncating (as price files are
// written), the nearest of them where several are as short: 2238.06 read
// back as 2238.0601 or 2238.0598 is 2238.06 again and 102345.67 keeps every
// digit. Any other value as it is, since a double's shortest text reads back
// as itself.
double StoredPrice(double Value, bool SinglePrecision);

// A bar's date: the locale's short date for daily to yearly bars, with the
// hours and minutes for intraday bars and with the seconds for ticks.
QString BarDateText(TDateTime Date, TChartPeriodicity Periodicity);
