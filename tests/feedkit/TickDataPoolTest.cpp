#include "feedkit/DataFeedTasks.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TTickData TickWithLast(double last)
{
    TTickData t;
    ClearTickData(t);
    t.Flags = tfLast;
    t.Last = last;
    return t;
}

// The record is packed: its fields are read by value.
double LastOf(const TTickData& t)
{
    return t.Last;
}

} // namespace

TEST(TickDataPool, IdentifiersMatchIgnoringCaseAcrossGrowthAndClear)
{
    TTickDataPool pool;
    // Each length the key is read by (words of eight bytes, up to 24 bytes
    // in the record), longer ones; letters and not.
    const std::string longIdent(100, 'q');
    const std::string idents[] = {"ab",
                                  "mrvt.nq",
                                  "abcdefgh",
                                  longIdent,
                                  "x-1_\xe9",
                                  "abcdefghi",
                                  "abcdefghijklmnop",
                                  "abcdefghijklmnopq",
                                  "abcdefghijklmnopqrstuvwx",
                                  "abcdefghijklmnopqrstuvwxy"};
    for (int i = 0; i < 5000; ++i)
        pool.Store("sym" + std::to_string(i), TickWithLast(i));
    for (size_t i = 0; i < std::size(idents); ++i)
        pool.Store(idents[i], TickWithLast(10000.0 + static_cast<double>(i)));

    TTickData t;
    for (int i = 0; i < 5000; i += 7) {
        ASSERT_TRUE(pool.Find("SYM" + std::to_string(i), t));
        EXPECT_EQ(LastOf(t), i);
    }
    for (size_t i = 0; i < std::size(idents); ++i) {
        std::string upper = idents[i];
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        ASSERT_TRUE(pool.Find(upper, t)) << upper;
        EXPECT_EQ(LastOf(t), 10000.0 + static_cast<double>(i)) << upper;
        EXPECT_FALSE(pool.Find(upper.substr(0, upper.size() - 1) + "Z", t)) << upper;
    }
    ASSERT_TRUE(pool.Find("X-1_\xe9", t)); // only ASCII letters fold
    EXPECT_FALSE(pool.Find("X-1_\xc9", t));
    EXPECT_FALSE(pool.Find(std::string(99, 'q'), t));
    EXPECT_FALSE(pool.Find("abcdefg", t));
    EXPECT_EQ(pool.Count(), 5000 + static_cast<int>(std::size(idents)));

    // A slot made by a dispatch holds no tick until one is stored; numbers stay.
    const size_t n = pool.SlotOf("NoTickYet");
    EXPECT_FALSE(pool.Find("notickyet", t));
    EXPECT_EQ(pool.Lookup("notickyet"), nullptr);
    EXPECT_EQ(pool.SlotOf("NOTICKYET"), n);
    pool.Store("notickyet", TickWithLast(1));
    EXPECT_EQ(pool.SlotOf("NoTickYet"), n);
    ASSERT_NE(pool.Lookup("NoTickYet"), nullptr);
    EXPECT_EQ(LastOf(*pool.Lookup("NoTickYet")), 1);

    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_FALSE(pool.Find("sym1", t));
    pool.Store("sym1", TickWithLast(5));
    ASSERT_TRUE(pool.Find("SYM1", t));
    EXPECT_EQ(LastOf(t), 5);
}
