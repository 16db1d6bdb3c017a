#pragma once
// Small helpers for the tables of worked values.
#include "chart/ChartArrays.h"
#include "platform/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline constexpr double M = NaN; // a missing value in a table

// Expects the first Expected.size() values of Actual; M matches only a missing value.
inline void ExpectSeries(const TDoubleArray& Actual, const std::vector<double>& Expected, const std::string& Why,
                         double Tolerance = 1e-9)
{
    ASSERT_GE(Actual.size(), Expected.size()) << Why;
    for (size_t i = 0; i < Expected.size(); ++i) {
        if (std::isnan(Expected[i]))
            EXPECT_TRUE(std::isnan(Actual[i])) << Why << ": bar " << i << " is " << Actual[i];
        else
            EXPECT_NEAR(Actual[i], Expected[i], Tolerance) << Why << ": bar " << i;
    }
}

inline int Bars(const TDoubleArray& A) { return static_cast<int>(A.size()); }
