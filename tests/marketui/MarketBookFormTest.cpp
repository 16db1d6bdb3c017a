// The depth window against the scripted feed: the book levels, the volume
// bars and the ratio of the sides, the quote strip and the trades list,
// switching symbols, and the window saved and read back byte for byte.
#include "core/host/BookHandOver.h"
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "marketui/MarketBookForm.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <cmath>

namespace {

// Each test plays feed events into a scripted feed and reads back what the depth window makes of
// them. Feed.Level, Feed.Tick and Feed.BookReset queue events for the window's container, and
// Deliver hands the waiting ones over as one round, so checks on the models come after it. Open
// gives a window that already shows a symbol, with an empty request log. Cell and Filled read the
// models' texts, while prices and colours that depend on formatting are read through the grids'
// delegates.
class MarketBookFormTest : public MarketWindowTest {
protected:
    // ALPH is described before a window asks for it, so the first delivery can fill in the title.
    // BETA and GAMA get no description here, which is why the title after a switch to BETA is only
    // "(BETA) ".
    MarketBookFormTest() { Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th)); }
    std::unique_ptr<TMarketBookForm> Open(const char* ident = "ALPH")
    {
        auto f = std::make_unique<TMarketBookForm>();
        f->ShowSymbol(Feed.Name(), ident);
        // This round brings the symbol's information. The log is emptied after it, so a test that
        // compares the log sees only requests made later, not those of opening.
        Deliver(f->Container());
        Feed.TakeLog();
        return f;
    }
    // A cell without an item and an item without text both give an empty string, so an expected ""
    // means that nothing is shown, not that the item is missing.
    QString Cell(const QStandardItemModel& m, int row, int column)
    {
        const QStandardItem* item = m.item(row, column);
        return item ? item->text() : QString();
    }
    // Book cells that show a text.
    static int Filled(const QStandardItemModel& m)
    {
        // Cells of a row may have no item yet, so the item is tested before its text. One level
        // with count, volume and price adds three.
        int n = 0;
        for (int r = 0; r < m.rowCount(); ++r)
            for (int c = 0; c < m.columnCount(); ++c)
                n += m.item(r, c) && !m.item(r, c)->text().isEmpty() ? 1 : 0;
        return n;
    }
    // Stands for a missing number in Feed.Level; a level whose three numbers are all missing is an
    // empty one.
    const double nan = std::nan("");
};

TEST_F(MarketBookFormTest, LevelsFillTheirRowsAndSidesAndAnEmptyLevelIsIgnored)
{
    auto f = Open();
    EXPECT_EQ(f->windowTitle(), "(ALPH) Alpha Works");
    EXPECT_EQ(f->pnlHeader()->text(), "Level II  - (ALPH) Alpha Works");
    // The arguments after the symbol are the zero-based position, true for the bid side, the
    // count, the volume and the price.
    Feed.Level("ALPH", 0, true, 3, 100, 10.5);
    Feed.Level("ALPH", 1, true, 2, 50, 10.25);
    Feed.Level("ALPH", 2, true, 1, 25.4, 10);
    Feed.Level("ALPH", 0, false, 4, 200, 10.75);
    Feed.Level("ALPH", 1, false, 1, 20, 11);
    // Position 7 would need eight rows; the row count of 5 below shows that an empty level makes
    // none.
    Feed.Level("ALPH", 7, false, nan, nan, nan);
    Deliver(f->Container());
    EXPECT_EQ(f->Book().rowCount(), 5) << "the first rows are kept for the first levels";
    EXPECT_EQ(Cell(f->Book(), 2, TMarketBookForm::colBidVolume), "25") << "volumes are whole numbers";
    EXPECT_EQ(Cell(f->Book(), 2, TMarketBookForm::colAskPrice), "");
    EXPECT_EQ(f->BookDelegate().CellStyle(f->Book().index(0, TMarketBookForm::colAskPrice)).Text, "10.75");
    EXPECT_EQ(f->BookDelegate().CellStyle(f->Book().index(2, TMarketBookForm::colBidPrice)).Text, "10.00")
        << "book prices keep their zeros";
    EXPECT_DOUBLE_EQ(f->MaxVolume(), 200);
    // The total adds the whole volumes that are shown: 100 + 50 + 25 = 175, although the third
    // level came as 25.4. The share below is then 175 / (175 + 220).
    EXPECT_DOUBLE_EQ(f->BidTotal(), 175);
    EXPECT_DOUBLE_EQ(f->AskTotal(), 220);
    EXPECT_DOUBLE_EQ(f->BidShare(), 175.0 / 395);
    // Position 9 needs ten rows; those between the old last row and the new one are there without
    // a level of their own.
    Feed.Level("ALPH", 9, true, 1, 1, 9);
    Deliver(f->Container());
    EXPECT_EQ(f->Book().rowCount(), 10) << "a level beyond the rows adds rows up to it";
}

TEST_F(MarketBookFormTest, ALevelBeyondTheBooksDepthIsDroppedAndTheGridKeepsItsSize)
{
    auto f = Open();
    Feed.Level("ALPH", 0, true, 1, 100, 10);
    // Positions count from 0, so MaxBookLevels itself is the first one out of range. 2147483647 is
    // the largest 32-bit int, where position + 1 would overflow, so the limit has to hold before a
    // row count is worked out from the position.
    for (int position : {2147483647, 1000000, TMarketBookForm::MaxBookLevels})
        Feed.Level("ALPH", position, false, 1, 500, 11);
    Deliver(f->Container());
    EXPECT_EQ(f->Book().rowCount(), 5) << "no row is made for a level past the depth";
    EXPECT_DOUBLE_EQ(f->MaxVolume(), 100) << "nor does its volume count";
    // The last position within the limit, so that the check is not one level too strict.
    Feed.Level("ALPH", TMarketBookForm::MaxBookLevels - 1, false, 1, 50, 11);
    Deliver(f->Container());
    EXPECT_EQ(f->Book().rowCount(), TMarketBookForm::MaxBookLevels) << "the deepest level is shown";
}

// A thousand full books within one round, each with new volumes: the window
// writes each cell at most once and shows the last book whole.
TEST_F(MarketBookFormTest, AFloodOfFullBooksCostsTheWindowOneWritePerCellAndRound)
{
    auto f = Open();
    constexpr int Books = 1000;
    for (int k = 0; k < Books; ++k)
        for (int i = 0; i < 10; ++i) {
            // Prices stay the same for a level and only the volumes grow with k. The last book, k
            // = 999, has 1099 on each bid level and 1199 on each ask level.
            Feed.Level("ALPH", i, true, 1, 100 + k, 10 - 0.25 * i);
            Feed.Level("ALPH", i, false, 1, 200 + k, 11 + 0.25 * i);
        }
    int writes = 0;
    // Connected after the feed has sent its books and before the delivery, so the count covers
    // that one round.
    QObject::connect(&f->Book(), &QAbstractItemModel::dataChanged, [&] { ++writes; });
    Deliver(f->Container());
    // Ten levels on two sides are 20, each with a count, a volume and a price: at most 60 writes
    // for 20,000 level events.
    EXPECT_LE(writes, 20 * 3) << "cells written in the round";
    // The window is not shown in this test, so isVisible would be false in any case; isVisibleTo
    // asks whether the grid would show along with its window.
    EXPECT_TRUE(f->TreeList()->isVisibleTo(f.get()));
    EXPECT_EQ(Cell(f->Book(), 9, TMarketBookForm::colAskVolume), QString::number(200 + Books - 1));
    EXPECT_DOUBLE_EQ(f->BidTotal(), 10.0 * (100 + Books - 1));
    EXPECT_DOUBLE_EQ(f->MaxVolume(), 200 + Books - 1);
}

TEST_F(MarketBookFormTest, VolumeIsSpreadOverTheSideFromThePriceOutwards)
{
    // Total is the largest volume of the book, which spans the full width, and Value is the
    // level's own volume.
    struct TCase {
        const char* Why;
        double Total, Value;
        std::vector<double> Covered;
    };
    // The widths run from the price column outwards and add up to 176. Value 100 of 200 covers 88,
    // which is 70 in the first column and 18 in the second; 25 of 200 covers 22, all in the first.
    const std::vector<double> widths{70, 70, 36};
    const TCase cases[] = {
        {"the largest level spans all three", 200, 200, {70, 70, 36}},
        {"half the largest", 200, 100, {70, 18, 0}},
        {"a small level stays in the price column", 200, 25, {22, 0, 0}},
        {"no volume at all: no bar and no division", 0, 0, {0, 0, 0}},
        {"a level above a zero total", 0, 5, {0, 0, 0}},
    };
    for (const TCase& c : cases) {
        const std::vector<double> got = CoveredWidths(c.Total, c.Value, widths);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.Covered[i], 0.01) << c.Why << " column " << i;
    }
    auto f = Open();
    EXPECT_TRUE(std::isnan(f->BidShare())) << "no ratio without volume";
    // A level that is present but has volume 0 leaves the largest volume at 0, so the bar width
    // must not be found by dividing by it.
    Feed.Level("ALPH", 0, true, 1, 0, 10);
    Deliver(f->Container());
    EXPECT_EQ(f->BarWidth(0, TMarketBookForm::colBidPrice, 70), 0) << "a zero largest level draws no bar";
}

TEST_F(MarketBookFormTest, SwitchingSymbolsCancelsTheOldAndKeepsFiveEmptyRows)
{
    auto f = Open();
    for (int i = 0; i < 8; ++i)
        Feed.Level("ALPH", i, true, 1, 10 + i, 10 - i * 0.25);
    Feed.Tick("ALPH", TickOf({{tfLast, 10}, {tfBid, 9.75}}));
    Deliver(f->Container());
    ASSERT_EQ(f->Book().rowCount(), 8);
    f->ShowSymbol(Feed.Name(), "BETA");
    // The old symbol's requests are cancelled before the new one's are made. The comparison is
    // exact, so a further request or another order fails too.
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"cancel book ALPH", "cancel tick ALPH", "info BETA",
                                                        "book BETA", "tick BETA"}));
    EXPECT_EQ(f->Book().rowCount(), 5);
    EXPECT_EQ(Cell(f->Book(), 0, TMarketBookForm::colBidVolume), "");
    EXPECT_EQ(Cell(f->Snapshot(), 0, TMarketBookForm::stClose), "");
    EXPECT_EQ(Cell(f->BidAsk(), 0, TMarketBookForm::baBid), "9.75") << "the best bid and ask line stays";
    EXPECT_EQ(f->windowTitle(), "(BETA) ");

    // The trades pane shows the new symbol's trades only, also when one of
    // the old symbol's was on its way.
    Feed.Tick("BETA", TickOf({{tfLast, 20}}));
    Deliver(f->Container());
    // This trade is still waiting when the symbol changes. It must be dropped with the switch, or
    // it would arrive in the same round as GAMA's and make a second row.
    Feed.Tick("BETA", TickOf({{tfLast, 20.5}}));
    f->ShowSymbol(Feed.Name(), "GAMA");
    Feed.Tick("GAMA", TickOf({{tfLast, 30}}));
    Deliver(f->Container());
    ASSERT_EQ(f->Trades().rowCount(), 1);
    EXPECT_EQ(Cell(f->Trades(), 0, TMarketBookForm::tsClose), "30");
}

// A reset empties the book and its volumes in the round it comes, the rows
// beyond the first five go; levels after it in the round fill the new book.
TEST_F(MarketBookFormTest, AResetEmptiesTheBookAndItsVolumesAtOnce)
{
    auto f = Open();
    for (int i = 0; i < 8; ++i) {
        Feed.Level("ALPH", i, true, 1, 10 + i, 10 - i * 0.25);
        Feed.Level("ALPH", i, false, 1, 20 + i, 11 + i * 0.25);
    }
    Deliver(f->Container());
    ASSERT_EQ(f->Book().rowCount(), 8);
    // The reset and the level travel in one round, so their order has to survive the hand-over: a
    // reset applied last would wipe out the new level as well.
    Feed.BookReset("ALPH");
    Feed.Level("ALPH", 0, true, 2, 30, 10);
    Deliver(f->Container());
    EXPECT_EQ(f->Book().rowCount(), 5);
    // Count, volume and price of the one bid level.
    EXPECT_EQ(Filled(f->Book()), 3) << "the new book's one level alone";
    EXPECT_DOUBLE_EQ(f->MaxVolume(), 30);
    EXPECT_DOUBLE_EQ(f->AskTotal(), 0);
    // Row 1 had an ask volume of 21 before the reset; a volume kept beside the emptied cells would
    // still draw a bar here.
    EXPECT_EQ(f->BarWidth(1, TMarketBookForm::colAskPrice, 70), 0) << "no bar of the old book";
    Feed.BookReset("ALPH");
    Deliver(f->Container());
    EXPECT_EQ(Filled(f->Book()), 0);
    EXPECT_TRUE(std::isnan(f->BidShare())) << "the ratio bar is empty";
}

// A book with more levels than may wait for the window is dropped and asked
// for again; dropped again, it is given up and the window says so where the
// book was, until it shows a symbol.
TEST_F(MarketBookFormTest, ABookTooDeepAlsoWhenAskedForAgainIsGivenUpWithAWord)
{
    auto f = Open();
    // Child widgets report isVisible only when their window is shown, and the checks below rely on
    // it.
    f->show();
    const auto overflow = [&] {
        // The loop includes MaxLevels, so it sends one level more than may wait, each at a
        // position of its own.
        for (int i = 0; i <= int(TBookHandOver::MaxLevels); ++i)
            Feed.Level("ALPH", i, true, 1, 10, 10);
        Deliver(f->Container());
    };
    // Puts a level on the screen first, so that the overflow has a shown book to clear.
    Feed.Level("ALPH", 0, true, 1, 10, 10);
    Deliver(f->Container());
    overflow();
    // The first overflow cancels the book and asks for it again at once; the window shows no
    // message yet.
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"cancel book ALPH", "book ALPH"}));
    EXPECT_EQ(Filled(f->Book()), 0);
    EXPECT_FALSE(f->pnlLoading()->isVisible());
    overflow();
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"cancel book ALPH"})) << "not asked for a third time";
    EXPECT_FALSE(f->TreeList()->isVisible());
    ASSERT_TRUE(f->pnlLoading()->isVisible());
    EXPECT_EQ(f->pnlLoading()->text(), "The market book of ALPH came with more levels than this window can take, "
                                       "also when asked for again; it is no longer asked for.");
    // Showing a symbol ends the given-up state: the message goes back to the loading text, and the
    // first level that arrives brings the grid back.
    f->ShowSymbol(Feed.Name(), "BETA");
    EXPECT_EQ(f->pnlLoading()->text(), "Loading...");
    Feed.Level("BETA", 0, true, 1, 10, 10);
    Deliver(f->Container());
    EXPECT_TRUE(f->TreeList()->isVisible());
    EXPECT_FALSE(f->pnlLoading()->isVisible());
}

// A flood of trades in one round reaches the trades list as its newest 100,
// the older rows going in one removal, and the list follows the newest.
TEST_F(MarketBookFormTest, AFloodOfTradesIsWrittenOncePerRoundAsTheNewest100)
{
    auto f = Open();
    Feed.Tick("ALPH", TickOf({{tfLast, 1}}));
    Feed.Tick("ALPH", TickOf({{tfLast, 2}}));
    Deliver(f->Container());
    // Row 1 is the newest of the two trades. The list follows new trades only from there; an older
    // current row is not moved to the end.
    f->TimeSaleList()->setCurrentIndex(f->Trades().index(1, TMarketBookForm::tsClose));
    QSignalSpy removed(&f->Trades(), &QAbstractItemModel::rowsRemoved);
    // Prices run from 100 to 5099, so the newest hundred are 5000 to 5099.
    for (int i = 0; i < 5000; ++i)
        Feed.Tick("ALPH", TickOf({{tfLast, 100.0 + i}, {tfTradeVolume, 1}}));
    // Checked before the delivery: the limit applies while the trades wait, not only once they are
    // in the list.
    EXPECT_LE(f->Container().QueuedTicks(), 200) << "what waits for the window is bounded";
    Deliver(f->Container());
    QCoreApplication::processEvents(); // the list follows when the event loop turns
    ASSERT_EQ(f->Trades().rowCount(), 100);
    EXPECT_EQ(Cell(f->Trades(), 0, TMarketBookForm::tsClose), "5000");
    EXPECT_EQ(Cell(f->Trades(), 99, TMarketBookForm::tsClose), "5099");
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(f->TimeSaleList()->currentIndex().row(), 99);
}

TEST_F(MarketBookFormTest, QuotesFillTheStripAndTheLast100Trades)
{
    auto f = Open();
    // Taken as a real price, a previous close of 0 would give a net change of 10; the cell must
    // stay empty instead.
    Feed.Tick("ALPH", TickOf({{tfPreviousClose, 0}, {tfLast, 10}, {tfTradeVolume, 100.4}}));
    Deliver(f->Container());
    EXPECT_EQ(Cell(f->Snapshot(), 0, TMarketBookForm::stNetChange), "") << "a zero previous close is no value";
    Feed.Tick("ALPH", TickOf({{tfPreviousClose, 9.5}, {tfLast, 10.5}, {tfTotalVolume, 1e6}}));
    Feed.Tick("ALPH", TickOf({{tfLast, 10.5}}));
    Feed.Tick("ALPH", TickOf({{tfLast, 10.25}}));
    Deliver(f->Container());
    // 10.25 - 9.5. The last tick carries no previous close, so the value from the earlier tick
    // still counts.
    EXPECT_EQ(Cell(f->Snapshot(), 0, TMarketBookForm::stNetChange), "0.75");
    EXPECT_EQ(f->SnapshotDelegate().CellStyle(f->Snapshot().index(0, TMarketBookForm::stVolume)).Text, "1000000");
    EXPECT_EQ(Cell(f->Trades(), 0, TMarketBookForm::tsVolume), "100");
    // A trade is coloured against the one before it. The prices are 10, 10.5, 10.5 and 10.25, so
    // row 1 is up, row 2 unchanged and row 3 down, even though these three came in one round.
    auto colour = [&](int row) {
        return f->TradesDelegate().CellStyle(f->Trades().index(row, TMarketBookForm::tsClose)).TextColor;
    };
    EXPECT_EQ(colour(1), QColor(Qt::green));
    EXPECT_EQ(colour(2), QColor(Qt::gray));
    EXPECT_EQ(colour(3), QColor(Qt::red));
    f->TimeSaleList()->setCurrentIndex(f->Trades().index(1, TMarketBookForm::tsClose));
    // The prices 11 to 110 fill the list on their own and push out the four earlier trades.
    for (int i = 0; i < 100; ++i)
        Feed.Tick("ALPH", TickOf({{tfLast, 11.0 + i}}));
    Deliver(f->Container());
    EXPECT_EQ(f->Trades().rowCount(), 100);
    EXPECT_EQ(Cell(f->Trades(), 99, TMarketBookForm::tsClose), "110");
    EXPECT_NE(f->TimeSaleList()->currentIndex().row(), 99) << "an older focused trade keeps the focus";
    Feed.BookReset("ALPH");
    Deliver(f->Container());
    EXPECT_EQ(Cell(f->BidAsk(), 0, TMarketBookForm::baBid), "");
}

// The Trades button opens the panel at its width, 150 at first, and the
// book keeps the rest of a new window; a workspace brings back the width.
TEST_F(MarketBookFormTest, TheTradesPanelOpensAtItsWidthBesideTheBook)
{
    auto f = Open();
    f->resize(330, 290);
    f->show();
    f->btnTimeSale()->click();
    const auto* panel = f->findChild<QWidget*>("pnlTimeSale");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 150);
    auto* splitter = f->findChild<QSplitter*>("Splitter2");
    // 330 less the panel's 150 leaves 180, with 10 pixels of slack.
    EXPECT_GE(splitter->sizes().value(0), 330 - 150 - 10) << "the book keeps the rest";

    splitter->setSizes({210, 120});
    TMemoryStream stream;
    f->SaveToStream(stream);
    // Saving leaves the position at the end of what was written, so the stream is wound back
    // before it is read.
    stream.SetPosition(0);
    TMarketBookForm again;
    // Same size as the first window, so the saved panel width of 120 can be compared directly.
    again.resize(330, 290);
    again.show();
    again.LoadFromStream(stream);
    EXPECT_EQ(again.findChild<QWidget*>("pnlTimeSale")->width(), 120);
}

TEST_F(MarketBookFormTest, AWorkspaceKeepsTheWindowByteForByte)
{
    auto f = Open();
    f->setGeometry(10, 20, 400, 300);
    f->SetActiveMarketBook(true);
    f->btnTimeSale()->setChecked(true);
    f->Data().TimeMode = MarketEnums::tmMarket;
    TMemoryStream first;
    f->SaveToStream(first);

    QWidget area; // opened while the workspace area has painting suspended
    area.setUpdatesEnabled(false);
    // The area owns this window as its parent and deletes it at the end of the test; with
    // WA_DeleteOnClose off, closing the window does not delete it.
    auto& again = *new TMarketBookForm(&area);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    first.SetPosition(0);
    again.LoadFromStream(first);
    area.setUpdatesEnabled(true);
    // Qt turns updates back on for the children of a re-enabled widget, except those switched off
    // on their own. Loading must therefore not leave the book switched off just because it found
    // painting suspended.
    EXPECT_TRUE(again.TreeList()->updatesEnabled()) << "the book paints once the area does";
    Deliver(again.Container());
    EXPECT_EQ(again.Data().Ident, "ALPH");
    EXPECT_TRUE(again.btnActiveChart()->isChecked());
    EXPECT_TRUE(again.btnTimeSale()->isChecked());
    EXPECT_EQ(again.Data().TimeMode, MarketEnums::tmMarket);
    EXPECT_EQ(again.geometry(), QRect(10, 20, 400, 300));
    EXPECT_EQ(again.windowTitle(), "(ALPH) Alpha Works");
    TMemoryStream second;
    again.SaveToStream(second);
    // Equal bytes mean that what the window writes is also what it reads back, including state
    // that has no check of its own above.
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

} // namespace

// File > Print and Preview print the book, its prices as the grid shows them,
// under the window's title line with its symbol and the Bid and Ask bands.
TEST_F(MarketBookFormTest, TheBookIsPrintedAsShown)
{
    auto f = Open();
    Feed.Level("ALPH", 0, true, 3, 100, 10);
    Feed.Level("ALPH", 0, false, 4, 200, 10.75);
    Deliver(f->Container());
    const TPrinted printed = PrintedTexts(*f);
    EXPECT_EQ(printed.Pages, 1);
    // The texts come in the order they are printed: the title line, the two bands, then the column
    // headings, of which "Count " keeps its trailing space.
    EXPECT_EQ(printed.Texts.mid(0, 4), (QStringList{f->pnlHeader()->text(), "Bid", "Ask", "Count "}))
        << printed.Texts.join('|').toStdString();
    EXPECT_TRUE(printed.Texts.value(0).contains("(ALPH)"));
    // The price was sent as 10; two decimals show that printing uses the grid's formatted text,
    // not the bare number.
    EXPECT_TRUE(printed.Texts.contains("10.00")) << printed.Texts.join('|').toStdString();
    EXPECT_TRUE(printed.Texts.contains("10.75"));
    EXPECT_TRUE(printed.Texts.contains("200"));
}
