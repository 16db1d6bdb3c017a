/*
 * Checks small helpers with no shared state: sign and class of floating-point values, GUID text
 * conversion, and the name and format tables that are indexed by enumeration value.
 */
#include "base/FloatUtils.h"
#include "base/VdfTypes.h"
#include "base/XvUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(FloatUtils, SignsAndClasses)
{
    EXPECT_EQ(Sign(-3.5), -1);
    EXPECT_EQ(Sign(0.0), 0);
    EXPECT_EQ(Sign(2.0), 1);
    // NaN is neither above nor below zero, so it shares the result of zero.
    EXPECT_EQ(Sign(std::nan("")), 0);
    // The result has the size of the second argument and the sign of the first. Zero counts as
    // positive, so (0, -4) gives 4.
    EXPECT_EQ(TransferSign(-1, 4), -4);
    EXPECT_EQ(TransferSign(0, -4), 4);
    EXPECT_EQ(TransferSign(2, -4), 4);
    using L = std::numeric_limits<double>;
    EXPECT_EQ(FloatClass(0.0), fcZero);
    EXPECT_EQ(FloatClass(1.0), fcNormal);
    EXPECT_EQ(FloatClass(L::denorm_min()), fcDenormal);
    EXPECT_EQ(FloatClass(-L::infinity()), fcInfinity);
    EXPECT_EQ(FloatClass(L::quiet_NaN()), fcNaN);
    // Where long double is wider than double, narrowing this value would give 0 and the class
    // fcZero.
    EXPECT_EQ(FloatClass(std::numeric_limits<long double>::denorm_min()), fcDenormal);
}

TEST(XvUtils, GuidHelpers)
{
    EXPECT_TRUE(IsNullGUID(TGUID{}));
    const std::string text = "{9C32856D-4146-44AA-A585-87A870B42BEB}";
    EXPECT_EQ(GUIDToString(StrToGUIDDef(text)), text);
    EXPECT_FALSE(IsNullGUID(StrToGUIDDef(text)));
    EXPECT_TRUE(IsNullGUID(StrToGUIDDef("not a guid")));
}

TEST(VdfTypes, NameTablesAndFormats)
{
    EXPECT_EQ(SymbolCategoryName(scBond), "Bond");
    EXPECT_EQ(SymbolCategoryName(scMoneyMarket), "Money Market");
    EXPECT_EQ(SymbolCategoryName(scContinuous), "Continuous");
    EXPECT_EQ(SymbolCategoryName(scCommodityRoot), "Commodity Root");
    EXPECT_EQ(int(scMoneyMarket), 12);
    EXPECT_EQ(int(scContinuous), 13);
    EXPECT_EQ(int(LastSymbolCategory) + 1, SymbolCategoryCount);
    // An index outside a table gives an empty name rather than an error, as with -1 and 14 below.
    EXPECT_EQ(SymbolCategoryName(FullSymbolCategoryCount), "");
    EXPECT_EQ(PriceScaleName(ps32ndAnd4th), "1/32 and 1/4 of 32nd");
    EXPECT_EQ(PriceScaleName(ps100000000th), "1/100000000");
    EXPECT_EQ(PriceScaleName(-1), "");
    EXPECT_EQ(PeriodicityName(2), "peDaily");
    EXPECT_EQ(TickFieldName(13), "OpenInterest");
    EXPECT_EQ(TickFieldName(14), "");
    EXPECT_EQ(OptionTypeName(2), "Put");
    const TPriceScaleFormat& f = PriceScaleFormat(ps64thAnd10th);
    EXPECT_EQ(f.Digits, 2);
    EXPECT_TRUE(f.Fractional);
    EXPECT_EQ(f.Denominator, 64);
    EXPECT_EQ(f.Subdivision, 10);
}
