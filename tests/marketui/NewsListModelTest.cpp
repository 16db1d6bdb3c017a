/*
 * Fills the headline list model with numbered items and checks which ones it keeps, shows and
 * drops. An item's identifier and headline both come from one number, so a row can be traced back
 * to the item it should hold. The list is built with a date column and a headline column, which is
 * why column 1 is read for headlines. Most checks run with the newest item at the top and again at
 * the bottom, since the row order depends on that setting.
 */
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// The number becomes the first field, D1, which the flood test reads back to learn which item a
// row holds.
TGUID Guid(uint32_t n)
{
    return MakeGUID(n, 7, 0x4000, 0x80, 0, 0, 0, 0, 0, 0x51, 0x02);
}

std::string Header(uint32_t n)
{
    return "Headline " + std::to_string(n);
}

// The default bound is 1048576 items, far above the 40000 used below, so only a test that passes
// its own bound sees items dropped.
TNewsListModel List(bool newestOnTop, uint32_t maxKept = 1u << 20)
{
    return TNewsListModel({{"Date", TNewsListModel::ckDate}, {"Headline", TNewsListModel::ckHeader}}, newestOnTop,
                          NewsDateTimeText, nullptr, maxKept);
}

// Enough items that the identifier table grows several times and the texts
// fill many blocks.
TEST(NewsListModelTest, KeepsEachIdentifierOnceWithItsOwnTextAtAnySize)
{
    for (const bool newestOnTop : {false, true}) {
        SCOPED_TRACE(newestOnTop);
        TNewsListModel list = List(newestOnTop);
        const uint32_t n = 40000;
        // Even items are added shown and odd ones hidden, so 40000 are kept but only 20000 have
        // rows.
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(list.Add(Guid(i), Guid(i % 2), 46000 + i, Header(i), 1, i % 2 == 0));
        // Every seventh identifier comes again with another text; it must be refused whether its
        // item is shown or hidden.
        for (uint32_t i = 0; i < n; i += 7)
            EXPECT_FALSE(list.Add(Guid(i), Guid(0), 0, "again", 1)) << i;
        EXPECT_EQ(list.KeptCount(), int(n));
        ASSERT_EQ(list.Count(), int(n / 2));
        // Turns a row into its arrival position and, being its own inverse, a position into its
        // row. With 20000 rows and the newest on top, row 0 is position 19999, which holds item
        // 39998.
        const auto arrival = [&](int row) { return newestOnTop ? list.Count() - 1 - row : row; };
        for (int r = 0; r < list.Count(); ++r) {
            const TNewsRow row = list.Row(r);
            const uint32_t i = uint32_t(2 * arrival(r));
            ASSERT_TRUE(row.Ident == Guid(i)) << r;
            ASSERT_EQ(row.Header, QString::fromStdString(Header(i)));
            ASSERT_EQ(list.index(r, 1).data().toString(), row.Header);
        }

        // The category equals the item's parity, so this swaps the shown half: item 1 becomes the
        // first to have arrived and item 39999 the last.
        list.ShowCategories([](const TGUID& category) { return category == Guid(1); });
        ASSERT_EQ(list.Count(), int(n / 2));
        EXPECT_TRUE(list.Row(arrival(0)).Ident == Guid(1)) << "shown again in arrival order";
        EXPECT_EQ(list.Row(arrival(list.Count() - 1)).Header, QString::fromStdString(Header(n - 1)));

        list.Clear();
        EXPECT_EQ(list.KeptCount(), 0);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_TRUE(list.Add(Guid(5), Guid(0), 46000, "five after clearing", 1)) << "a cleared list forgets";
        EXPECT_EQ(list.Row(0).Header, "five after clearing");
    }
}

TEST(NewsListModelTest, KeepsHeadersInTheirCharacterSetsUpToTheirBound)
{
    struct TCase {
        std::string Bytes;
        int CharSet;
        QString Shown;
    };
    const std::string longHeader(100000, 'L');
    const int kept = int(TNewsListModel::MaxHeaderChars);
    // A header one character or more over the bound keeps bound minus one characters and ends in
    // an ellipsis, while one of exactly the bound stays whole. The short header after them shows
    // that the long ones did not spoil the text that follows.
    const TCase cases[] = {
        {"", 1, ""},
        {"\xA1\xA2 thai", 222, QString::fromUtf8("กข thai")},
        {"caf\xE9 \x80", 1, QString::fromUtf8("café €")},
        {longHeader, 1, QString(kept - 1, 'L') + QChar(0x2026)},
        {std::string(size_t(kept), 'B'), 1, QString(kept, 'B')},
        {"after the long one", 1, "after the long one"},
    };
    TNewsListModel list = List(false);
    uint32_t n = 0;
    for (const TCase& c : cases)
        ASSERT_TRUE(list.Add(Guid(n++), Guid(0), 46000, c.Bytes, c.CharSet));
    for (int r = 0; r < list.Count(); ++r) {
        EXPECT_EQ(list.Row(r).Header, cases[r].Shown) << r;
        EXPECT_EQ(list.Row(r).CharSet, cases[r].CharSet);
    }
}

// A flood keeps at most twice the bound: the oldest items go with their
// rows (scattered ones too, after a sort), the rows left keep their items
// and the current row its item; a kept identifier is still refused, one
// that went may come again.
TEST(NewsListModelTest, AFloodKeepsTheNewestItemsUpToTheBound)
{
    for (const bool newestOnTop : {false, true}) {
        SCOPED_TRACE(newestOnTop);
        TNewsListModel list = List(newestOnTop, 100);
        QPersistentModelIndex current;
        for (uint32_t i = 0; i < 1000; ++i) {
            // Items divisible by 3 are hidden yet still count towards the bound.
            ASSERT_TRUE(list.Add(Guid(i), Guid(0), 46000 + i, Header(i), 1, i % 3 != 0));
            // Sorting by headline midway puts old items between newer ones, so later drops must
            // take rows out of the middle.
            if (i == 520)
                list.sort(1, Qt::DescendingOrder);
            // Item 950 is shown, as 950 is not divisible by 3, and is the row just added. It is
            // among the newest 100, so it must outlast the flood.
            if (i == 950)
                current = list.index(newestOnTop ? 0 : list.Count() - 1, 1);
        }
        EXPECT_GE(list.KeptCount(), 100);
        EXPECT_LT(list.KeptCount(), 200);
        // What is kept must be an unbroken run of the newest items: with 150 kept, the oldest is
        // item 850.
        const uint32_t oldest = 1000 - uint32_t(list.KeptCount());
        int shown = 0;
        for (uint32_t i = oldest; i < 1000; ++i)
            shown += i % 3 != 0 ? 1 : 0;
        ASSERT_EQ(list.Count(), shown);
        std::set<uint32_t> rows;
        for (int r = 0; r < list.Count(); ++r) {
            const TNewsRow row = list.Row(r);
            const uint32_t i = row.Ident.D1;
            ASSERT_GE(i, oldest) << r;
            ASSERT_EQ(row.Header, QString::fromStdString(Header(i))) << r;
            ASSERT_EQ(list.index(r, 1).data().toString(), row.Header) << r;
            rows.insert(i);
        }
        EXPECT_EQ(rows.size(), size_t(shown)) << "each row once";
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(current.data().toString(), QString::fromStdString(Header(950))) << "the current row follows its item";
        EXPECT_FALSE(list.Add(Guid(999), Guid(0), 46000, "again", 1));
        EXPECT_TRUE(list.Add(Guid(0), Guid(0), 46000, "gone and back", 1));
    }
}

} // namespace
