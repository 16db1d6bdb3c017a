// The hand-over of book levels between the feeds' threads and the GUI thread,
// driven from one thread: a book is one book whatever the case of its
// identifier, when its levels wait, when it is dropped and when it is forgotten.
#include "core/host/BookHandOver.h"

#include <gtest/gtest.h>

namespace {

const std::string HandOverFeed = "{FEED}";

TBidAsk HandOverLevel(bool bid, double volume)
{
    TBidAsk l{};
    l.IsBid = bid ? 1 : 0;
    l.Count = 1;
    l.Volume = volume;
    l.Price = 10;
    return l;
}

// Levels at more places than may wait: the book is dropped.
void OverflowBook(TBookHandOver& h, const char* ident)
{
    for (int i = 0; i <= int(TBookHandOver::MaxLevels); ++i)
        h.Level(HandOverFeed, ident, i, HandOverLevel(true, 1));
}

TEST(BookHandOver, AnIdentifierNamesOneBookWhateverItsCase)
{
    TBookHandOver h;
    h.Level(HandOverFeed, "ALPH", 0, HandOverLevel(true, 5));
    h.Level(HandOverFeed, "alph", 0, HandOverLevel(true, 7));
    h.Level(HandOverFeed, "Alph", 1, HandOverLevel(false, 9));
    EXPECT_EQ(h.Count(), 2u) << "the same place of one book merges";
    std::vector<TBookHandOver::TBook> books = h.Take();
    ASSERT_EQ(books.size(), 1u);
    ASSERT_EQ(books[0].Levels.size(), 2u);
    EXPECT_EQ(double(books[0].Levels[0].Data.Volume), 7) << "the later level of the place";

    // Dropped under one spelling, the book refuses levels under any other
    // until it is forgotten under a third.
    OverflowBook(h, "ALPH");
    h.Level(HandOverFeed, "alph", 0, HandOverLevel(true, 3));
    h.Reset(HandOverFeed, "alph");
    books = h.Take();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_TRUE(books[0].Dropped && books[0].Reset && books[0].Levels.empty());
    h.Level(HandOverFeed, "aLPh", 0, HandOverLevel(true, 3));
    EXPECT_EQ(h.Count(), 0u) << "still dropped";
    h.Forget(HandOverFeed, "Alph");
    h.Level(HandOverFeed, "alph", 0, HandOverLevel(true, 4));
    books = h.Take();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_FALSE(books[0].Dropped);
    ASSERT_EQ(books[0].Levels.size(), 1u);
    EXPECT_EQ(double(books[0].Levels[0].Data.Volume), 4);

    // Another feed's book of the same identifier is another book.
    h.Level(HandOverFeed, "BETA", 0, HandOverLevel(true, 1));
    h.Level("{OTHER}", "beta", 0, HandOverLevel(true, 2));
    EXPECT_EQ(h.Take().size(), 2u);
}

} // namespace
