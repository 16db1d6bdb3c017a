#include "feedkit/HistoryRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The two orders the feeds keep their price fields in.
struct TOhlcBar {
    double DateTime = 0;
    double Open = 0, High = 0, Low = 0, Close = 0;
    int64_t Volume = 0;
    int64_t OpenInterest = 0;
};
struct TOclhBar {
    double DateTime = 0;
    double Open = 0, Close = 0, High = 0, Low = 0;
    int64_t Volume = 0;
    int64_t OpenInterest = 0;
};

} // namespace

TEST(HistoryRecord, CopiesEveryFieldByNameAndZeroesTheRest)
{
    struct Case {
        double dt, o, h, l, c;
        int64_t v, oi;
        uint8_t per;
        int32_t interval;
    };
    const Case cases[] = {{45000.5, 1.25, 2.5, 0.75, 2.0, 1000, 7, 1, 0},      // local feed: every bar periodicity 1
                          {45001.0, 10, 12, 9, 11, int64_t(1) << 40, 0, 0, 0}, // tick: volume beyond 32 bits
                          {45002.25, -3, -1, -4, -2, 0, -5, 2, 1440},          // negative prices, weekly
                          {0, 0, 0, 0, 0, 0, 0, 0, 0},                         // empty bar
                          {45003, 1, 1, 1, 1, INT64_MAX, INT64_MIN, 255, INT32_MIN}}; // limits
    for (const Case& k : cases) {
        // Prefilled differently and from the two field orders, the records
        // must match byte for byte: no byte of the record is left as it was.
        THistoryData a, b;
        std::memset(&a, 0xAB, sizeof a);
        std::memset(&b, 0x00, sizeof b);
        ToHistoryData(TOhlcBar{k.dt, k.o, k.h, k.l, k.c, k.v, k.oi}, k.per, k.interval, a);
        ToHistoryData(TOclhBar{k.dt, k.o, k.c, k.h, k.l, k.v, k.oi}, k.per, k.interval, b);
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "bar at " << k.dt;
        // The record is packed: its fields are read by value.
        EXPECT_EQ(k.dt, double(a.DateTime));
        EXPECT_EQ(k.o, double(a.Open));
        EXPECT_EQ(k.h, double(a.High));
        EXPECT_EQ(k.l, double(a.Low));
        EXPECT_EQ(k.c, double(a.Close));
        EXPECT_EQ(k.v, int64_t(a.Volume));
        EXPECT_EQ(k.oi, int64_t(a.OpenInterest));
        EXPECT_EQ(k.per, uint8_t(a.Periodicity));
        EXPECT_EQ(k.interval, int32_t(a.Interval));
    }
}

TEST(HistoryRecord, MissingPricesStayNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    THistoryData got;
    ToHistoryData(TOhlcBar{45000, nan, nan, nan, 5.0, 0, 0}, 1, 0, got);
    EXPECT_TRUE(std::isnan(double(got.Open)));
    EXPECT_TRUE(std::isnan(double(got.High)));
    EXPECT_TRUE(std::isnan(double(got.Low)));
    EXPECT_EQ(5.0, double(got.Close));
}
