/*
 * Turns enumeration values and plain indexes into display names and price format records by
 * looking them up in constant tables. The position of an entry is its value, so table order must
 * follow the numbering callers use. The name functions share NameAt, which builds a new string,
 * while PriceScaleFormat returns a reference into a table that lives as long as the program.
 * Values outside a table give an empty name, but the psAsIs format.
 */
#include "base/VdfTypes.h"

#include <iterator>

namespace {

// Without the fractional flag, Digits is a power of ten: under ps10000, FormatPrice turns 123456
// into 12 units and writes 120000. With it, Digits must fit Denominator - 1, and Denominator must
// not be 0 because FormatPrice divides by it. Under ps32ndAnd4th, 10.5390625 is 1349 parts of
// 1/128: whole 10, rest 69, giving 17 thirty-seconds and 1 quarter, written 10^171.
constexpr TPriceScaleFormat kFormats[PriceScaleCount] = {
    {0, false, 1, 0},        // psAsIs
    {4, false, 1, 0},        // ps10000
    {3, false, 1, 0},        // ps1000
    {2, false, 1, 0},        // ps100
    {1, false, 1, 0},        // ps10
    {1, true, 10, 0},        // ps10th
    {2, true, 100, 0},       // ps100th
    {3, true, 1000, 0},      // ps1000th
    {4, true, 10000, 0},     // ps10000th
    {5, true, 100000, 0},    // ps100000th
    {1, true, 2, 0},         // ps2nd
    {1, true, 4, 0},         // ps4th
    {1, true, 8, 0},         // ps8th
    {2, true, 16, 0},        // ps16th
    {2, true, 32, 0},        // ps32nd
    {2, true, 64, 0},        // ps64th
    {3, true, 128, 0},       // ps128th
    {3, true, 256, 0},       // ps256th
    {1, true, 10, 4},        // ps10thAnd4th
    {2, true, 32, 2},        // ps32ndAnd2nd
    {2, true, 32, 4},        // ps32ndAnd4th
    {2, true, 32, 10},       // ps32ndAnd10th
    {2, true, 64, 2},        // ps64thAnd2nd
    {2, true, 64, 10},       // ps64thAnd10th
    {6, true, 1000000, 0},   // ps1000000th
    {7, true, 10000000, 0},  // ps10000000th
    {8, true, 100000000, 0}, // ps100000000th
};

// The explicit size rejects a surplus name at compile time, but a forgotten one would leave a null
// pointer that NameAt must not turn into a string.
const char* const kCategoryNames[FullSymbolCategoryCount] = {"Bond",
                                                             "Commodity",
                                                             "Covered Warrant",
                                                             "Currency",
                                                             "Future",
                                                             "Future Option",
                                                             "Index",
                                                             "Index Option",
                                                             "Mutual Fund",
                                                             "Stock",
                                                             "Stock Option",
                                                             "Warrant",
                                                             "Money Market",
                                                             "Continuous",
                                                             "Future Root",
                                                             "Future Option Root",
                                                             "Index Option Root",
                                                             "Stock Option Root",
                                                             "Cash",
                                                             "Commodity Root"};

// Runs parallel to kFormats, so a new scale needs an entry at the same position in both: 20 is
// "1/32 and 1/4 of 32nd" here and {2, true, 32, 4} there.
const char* const kScaleNames[PriceScaleCount] = {"As Is",
                                                  "10000",
                                                  "1000",
                                                  "100",
                                                  "10",
                                                  "1/10",
                                                  "1/100",
                                                  "1/1000",
                                                  "1/10000",
                                                  "1/100000",
                                                  "1/2",
                                                  "1/4",
                                                  "1/8",
                                                  "1/16",
                                                  "1/32",
                                                  "1/64",
                                                  "1/128",
                                                  "1/256",
                                                  "1/10 and 1/4 of 10th",
                                                  "1/32 and 1/2 of 32nd",
                                                  "1/32 and 1/4 of 32nd",
                                                  "1/32 and 1/10 of 32nd",
                                                  "1/64 and 1/2 of 64th",
                                                  "1/64 and 1/10 of 64th",
                                                  "1/1000000",
                                                  "1/10000000",
                                                  "1/100000000"};

// Positions 2 to 6 agree with hpDaily to hpYearly in base/SymbolHistory.h.
const char* const kPeriodicityNames[] = {"TickByTick", "Intraday",  "peDaily", "Weekly",
                                         "Monthly",    "Quarterly", "Yearly"};

// "Reserved" holds position 8; dropping it would shift PreviousClose and the names after it.
const char* const kTickFieldNames[] = {"DateTime", "Last",      "TradeVolume", "TotalVolume", "Bid",
                                       "Ask",      "BidVolume", "AskVolume",   "Reserved",    "PreviousClose",
                                       "High",     "Low",       "Open",        "OpenInterest"};

const char* const kOptionTypeNames[] = {"Undefined", "Call", "Put"};

// N comes from the array itself, so the bound follows the table when names are added. With the
// three option types, 2 gives "Put", while 3 and -1 give an empty string.
template <size_t N> std::string NameAt(const char* const (&table)[N], int index)
{
    return index >= 0 && size_t(index) < N ? std::string(table[index]) : std::string();
}

} // namespace

const TPriceScaleFormat& PriceScaleFormat(TPriceScale scale)
{
    // The enumeration is stored in a byte, so a cast can produce 27 to 255; these fall back to the
    // first row, and FormatPrice then writes 12.7 as 13.
    return size_t(scale) < std::size(kFormats) ? kFormats[scale] : kFormats[psAsIs];
}

std::string SymbolCategoryName(int category)
{
    return NameAt(kCategoryNames, category);
}
std::string PriceScaleName(int scale)
{
    return NameAt(kScaleNames, scale);
}
std::string PeriodicityName(int periodicity)
{
    return NameAt(kPeriodicityNames, periodicity);
}
std::string TickFieldName(int field)
{
    return NameAt(kTickFieldNames, field);
}
// "Undefined" is the name of value 0; an unknown value such as 3 gives an empty string instead.
std::string OptionTypeName(int optionType)
{
    return NameAt(kOptionTypeNames, optionType);
}
