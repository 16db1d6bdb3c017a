#pragma once
// Market-data vocabulary shared by the feeds, the host and the windows:
// symbol categories, price display scales and the name tables shown for them.
#include <cstdint>
#include <string>

enum TFullSymbolCategory : uint8_t {
    scBond,
    scCommodity,
    scCoveredWarrant,
    scCurrency,
    scFuture,
    scFutureOption,
    scIndex,
    scIndexOption,
    scMutualFund,
    scStock,
    scStockOption,
    scWarrant,
    scMoneyMarket,
    scContinuous,
    scFutureRoot,
    scFutureOptionRoot,
    scIndexOptionRoot,
    scStockOptionRoot,
    scCash,
    scCommodityRoot,
};
constexpr int FullSymbolCategoryCount = 20;

// TSymbolCategory is the range scBond .. scContinuous of the full categories.
using TSymbolCategory = TFullSymbolCategory;
constexpr TSymbolCategory LastSymbolCategory = scContinuous;
constexpr int SymbolCategoryCount = 14;

enum TPriceScale : uint8_t {
    psAsIs,
    ps10000,
    ps1000,
    ps100,
    ps10,
    ps10th,
    ps100th,
    ps1000th,
    ps10000th,
    ps100000th,
    ps2nd,
    ps4th,
    ps8th,
    ps16th,
    ps32nd,
    ps64th,
    ps128th,
    ps256th,
    ps10thAnd4th,
    ps32ndAnd2nd,
    ps32ndAnd4th,
    ps32ndAnd10th,
    ps64thAnd2nd,
    ps64thAnd10th,
    ps1000000th,
    ps10000000th,
    ps100000000th,
};
constexpr int PriceScaleCount = 27;

// How a scale writes a price: Digits of the decimal or numerator part; a
// fractional scale writes Denominator parts, each split in Subdivision
// (0 = not split) written as one further digit.
struct TPriceScaleFormat {
    int Digits;
    bool Fractional;
    int Denominator;
    int Subdivision;
};

// The scale's format record; scales outside the enumeration get psAsIs's.
const TPriceScaleFormat& PriceScaleFormat(TPriceScale scale);

// Display names; empty for a value outside its table.
std::string SymbolCategoryName(int category); // "Bond" .. "Commodity Root"
std::string PriceScaleName(int scale);        // "As Is" .. "1/100000000"
std::string PeriodicityName(int periodicity); // "TickByTick" .. "Yearly"
std::string TickFieldName(int field);         // "DateTime" .. "OpenInterest"
std::string OptionTypeName(int optionType);   // "Undefined", "Call", "Put"
