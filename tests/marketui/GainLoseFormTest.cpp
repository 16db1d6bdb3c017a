// The leaders window and its market dialog: categories from the feed's
// lines, leaders lists that replace a category's rows (keeping the
// selection, subscribing each symbol once across categories and cancelling
// it when it leaves the last), the lock, live quotes with a zero previous
// close, the market record's bytes and the workspace stream.
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "marketui/GainLoseForm.h"
#include "marketui/GainLosePropForm.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "marketui/SchemeGrid.h"
#include "platform/Stream.h"
#include "base/controls/QvPrinter.h"
#include "core/WindowIntf.h"
#include "tests/marketui/MarketTestKit.h"

#include <QFontMetrics>
#include <cmath>
#include <QPainter>

#include <QImage>

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

namespace {

// Gives each test a leaders window for the market NAM with three categories: ids 1, 2 and 3 in
// rows 0, 1 and 2. Leaders lists are passed straight to the window's receive method, while quotes
// go through the feed and reach the cells on Deliver.
class LeadersTest : public MarketWindowTest {
protected:
    LeadersTest()
    {
        // The window gets its feed through this hook, so the hook is set before the window is
        // built.
        SetNewsOnlineFeed([this] { return &Feed; });
        Form = std::make_unique<TGainerLoserForm>();
        TGainLoseMarket m;
        m.Set("NAM", "North American market");
        Form->SetMarket(m);
        // Of the five lines, "x;Bad" has an id that is no number and ";Empty" has none, so three
        // categories remain.
        Form->ContainerReceiveLeadersCategories("1;Gainers\n2;Losers\nx;Bad\n;Empty\n3;Most active\n");
        // Taking the log empties it, so the tests see only the requests they cause themselves.
        Feed.TakeLog();
    }
    ~LeadersTest() override
    {
        // The window goes first, while the hook can still give it the feed. The hook is cleared
        // afterwards because it captured this fixture.
        Form.reset();
        SetNewsOnlineFeed({});
    }
    // Returns the feed's requests that start with the prefix, in order. The whole log is taken
    // each time, so lines with another prefix are lost too: a test that needs both ticks and
    // cancels from one step cannot ask twice.
    std::vector<std::string> Log(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& l : Feed.TakeLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    std::unique_ptr<TGainerLoserForm> Form;
};

TEST_F(LeadersTest, CategoriesWithAnIdBecomeRowsInOrder)
{
    EXPECT_EQ(Form->windowTitle(), "Leaders - (NAM) North American market");
    ASSERT_EQ(Form->Grid().rowCount(), 3) << "lines without a numeric id are skipped";
    EXPECT_EQ(Form->Grid().item(2, 0)->text(), "Most active");
    // Ids and rows are different numbers: the category with id 3 stands in row 2.
    EXPECT_EQ(Form->CategoryRow(3), 2);
    Form->ContainerReceiveLeaders("NAM", 9, "AAA;");
    Form->ContainerReceiveLeaders("EUR", 1, "AAA;");
    EXPECT_EQ(Form->GetSymbolCount(), 0) << "another market or an unknown category is ignored";
    const TPrinted printed = PrintedTexts(*Form);
    EXPECT_EQ(printed.Texts.count("Most active"), printed.Pages) << "one page of rows, named on each page across";
}

// The printed page holds every row, the symbols under their categories
// included, with the texts the grid shows.
TEST_F(LeadersTest, PrintingShowsTheSymbolsUnderTheirCategoriesAsTheGridDoes)
{
    Form->ContainerReceiveLeaders("NAM", 1, "AAA;BBB;");
    Form->ContainerReceiveLeaders("NAM", 2, "CCC;");
    // Only BBB gets a quote, so AAA keeps its loading text. The 10.00 expected below is BBB's
    // change, (22 - 20) / 20 in percent.
    Feed.Tick("BBB", TickOf({{tfPreviousClose, 20}, {tfLast, 22}}));
    Deliver(Form->Container());
    const TPrinted printed = PrintedTexts(*Form);
    EXPECT_EQ(printed.Texts.count("Gainers"), printed.Pages) << "one page of rows, named on each page across";
    const QString all = printed.Texts.join('|');
    int at = 0;
    for (const char* text : {"Gainers", "AAA", "Loading...", "BBB", "22", "10.00", "Losers", "CCC", "Most active"}) {
        const int found = printed.Texts.indexOf(text, at);
        EXPECT_GE(found, at) << text << " in order in " << all.toStdString();
        // The next search starts after the text just found, so the texts must come in the listed
        // order and not merely be present somewhere.
        at = std::max(at, found + 1);
    }
}

TEST_F(LeadersTest, ASymbolInTwoCategoriesIsSubscribedOnceAndCancelledWhenItLeavesBoth)
{
    // The market code is given in lower case here and still matches NAM.
    Form->ContainerReceiveLeaders("nam", 1, "AAA;BBB;");
    EXPECT_EQ(Log("tick "), (std::vector<std::string>{"tick AAA", "tick BBB"}));
    Form->ContainerReceiveLeaders("NAM", 3, "BBB;CCC;");
    EXPECT_EQ(Log("tick "), std::vector<std::string>{"tick CCC"}) << "BBB already ticks";
    EXPECT_EQ(Form->GetSymbolCount(), 3);
    Feed.Tick("BBB", TickOf({{tfPreviousClose, 20}, {tfLast, 22}}));
    Deliver(Form->Container());
    // The arguments are the category's row, the symbol's row within it and the column: BBB is
    // second among the gainers and first among the most active.
    EXPECT_EQ(Form->Cell(0, 1, TGainerLoserForm::ColLast), "22");
    EXPECT_EQ(Form->Cell(2, 0, TGainerLoserForm::ColLast), "22") << "both rows of BBB";
    EXPECT_DOUBLE_EQ(Form->Cell(2, 0, TGainerLoserForm::ColChangePer).toDouble(), 10);

    // The selection of a symbol that stays survives a new list.
    const QModelIndex gainers = Form->Grid().index(0, 0);
    // The selected row is BBB, the second child of Gainers. It keeps that place in the new list,
    // where DDD takes the row of AAA.
    Form->TreeList()->selectionModel()->select(Form->Grid().index(1, 0, gainers),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form->ContainerReceiveLeaders("NAM", 1, "DDD;BBB;");
    EXPECT_TRUE(Form->TreeList()->selectionModel()->isRowSelected(1, gainers));
    EXPECT_EQ(Form->GetSelectedCount(), 1);
    EXPECT_EQ(Log("cancel tick"), std::vector<std::string>{"cancel tick AAA"});
    // BBB leaves the gainers here but is still listed under category 3, so its subscription has to
    // stay until the list after this one drops it there too.
    Form->ContainerReceiveLeaders("NAM", 1, "DDD;");
    EXPECT_EQ(Log("cancel tick"), std::vector<std::string>{}) << "BBB still leads the most active";
    Form->ContainerReceiveLeaders("NAM", 3, "CCC;");
    EXPECT_EQ(Log("cancel tick"), std::vector<std::string>{"cancel tick BBB"});
}

// A flood of a leader's ticks waits as one tick (each field's newest value):
// its rows are written once per round, with the newest values.
TEST_F(LeadersTest, AFloodOfTicksIsWrittenOncePerRoundWithItsNewestValues)
{
    Form->ContainerReceiveLeaders("NAM", 1, "AAA;");
    for (int i = 1; i <= 1000; ++i)
        Feed.Tick("AAA", TickOf({{tfLast, 5 + i / 100.0}, {tfBid, 4 + i / 100.0}}));
    // The last tick has only a previous close, yet the last price and bid of the thousandth tick
    // must survive beside it: 5 + 10 = 15 and 4 + 10 = 14, a change of (15 - 10) / 10, or 50
    // percent.
    Feed.Tick("AAA", TickOf({{tfPreviousClose, 10}}));
    // All 1001 ticks wait as a single one, so the queue does not grow with the speed of the feed.
    EXPECT_EQ(Form->Container().QueuedTicks(), 1);
    Deliver(Form->Container());
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColLast), "15");
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColBid), "14");
    EXPECT_DOUBLE_EQ(Form->Cell(0, 0, TGainerLoserForm::ColChangePer).toDouble(), 50);
}

TEST_F(LeadersTest, WithTheLockDownNewListsAreIgnored)
{
    Form->ContainerReceiveLeaders("NAM", 2, "AAA;");
    // The same list is sent once with the lock down and once with it up, so the lock alone
    // explains the different result. CategoryIdents takes the row, 1, and not the id, 2.
    Form->LockButton()->setChecked(true);
    Form->ContainerReceiveLeaders("NAM", 2, "ZZZ;");
    EXPECT_EQ(Form->CategoryIdents(1), QStringList{"AAA"});
    Form->LockButton()->setChecked(false);
    Form->ContainerReceiveLeaders("NAM", 2, "ZZZ;");
    EXPECT_EQ(Form->CategoryIdents(1), QStringList{"ZZZ"});
}

TEST_F(LeadersTest, QuotesLoadBlinkAndSkipZeroPrices)
{
    Form->ContainerReceiveLeaders("NAM", 1, "AAA;");
    // The inner index is the category Gainers and the outer one its first symbol.
    const QModelIndex row = Form->Grid().index(0, 0, Form->Grid().index(0, 0));
    EXPECT_EQ(Form->Delegate().CellStyle(row.siblingAtColumn(TGainerLoserForm::ColChangePer)).Text, "Loading...");
    // The previous close is the divisor of the percentage, so with 0 the cell has to stay empty
    // while the last price is still shown.
    Feed.Tick("AAA", TickOf({{tfPreviousClose, 0}, {tfLast, 5}, {tfBid, 4.9}}));
    Deliver(Form->Container());
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColLast), "5");
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColChangePer), "") << "a zero previous close has no percentage";
    // The first bid counts as a move up from nothing, so its cell is drawn in the scheme's up
    // colour.
    const QModelIndex bid = row.siblingAtColumn(TGainerLoserForm::ColBid);
    EXPECT_EQ(Form->Delegate().CellStyle(bid).Background,
              ColorToQColor(Form->Data().ColorScheme.CanvasPattern.MoveUpColor));
    Feed.Tick("AAA", TickOf({{tfLast, 0}}));
    Deliver(Form->Container());
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColLast), "5") << "a last of 0 changes nothing";
    EXPECT_EQ(Form->Delegate().CellStyle(row.siblingAtColumn(TGainerLoserForm::ColTimeMode)).Text, "Local");
}

// A long name and large numbers: every cell, as drawn, fits its column, and
// prices show the symbol's scale with its zeros; fitting is no change of
// the window.
TEST_F(LeadersTest, NamesAndNumbersShowWholeInTheSymbolsScale)
{
    const std::string name = "Alpha Works Consolidated Holdings";
    // The ps100th scale gives prices two decimals, so 12345.6 has to show as 12345.60.
    Feed.SetInfo(InfoOf("AAA", name, "NYVO", ps100th));
    Form->resize(727, 467);
    Form->show();
    Form->ContainerReceiveLeaders("NAM", 1, "AAA;");
    // The flag is cleared after the list has arrived and before the name and the quote do, so the
    // check at the end covers only the widening those two cause.
    Form->ClearModified();
    Deliver(Form->Container());
    Feed.Tick("AAA", TickOf({{tfDateTime, 46372.6543},
                             {tfPreviousClose, 20},
                             {tfLast, 12345.6},
                             {tfBid, 12345.5},
                             {tfAsk, 12345.7},
                             {tfHigh, 12400},
                             {tfBidSize, 1234567},
                             {tfTotalVolume, 123456789}}));
    Deliver(Form->Container());
    const QModelIndex row = Form->Grid().index(0, 0, Form->Grid().index(0, 0));
    const auto shown = [&](int column) { return Form->Delegate().CellStyle(row.siblingAtColumn(column)); };
    EXPECT_EQ(shown(TGainerLoserForm::ColDescription).Text.toStdString(), name);
    EXPECT_EQ(shown(TGainerLoserForm::ColLast).Text.toStdString(), "12345.60");
    EXPECT_EQ(shown(TGainerLoserForm::ColHigh).Text.toStdString(), "12400.00");
    // The change is (12345.6 - 20) / 20 in percent, which is 61628, a wide text for a column of
    // percentages.
    EXPECT_EQ(shown(TGainerLoserForm::ColChangePer).Text.toStdString(), "61628.00");
    for (int c = 0; c < TGainerLoserForm::ColCount; ++c) {
        if (Form->TreeList()->isColumnHidden(c))
            continue;
        // Each text is measured in the font its own cell is drawn with, since a style may differ
        // from the grid's general font.
        const TCellStyle style = shown(c);
        // The delegate keeps 2 pixels clear on either side.
        EXPECT_GE(Form->TreeList()->visualRect(row.siblingAtColumn(c)).width() - 4,
                  QFontMetrics(style.Font).horizontalAdvance(style.Text))
            << Form->Grid().headerData(c, Qt::Horizontal).toString().toStdString() << ": " << style.Text.toStdString();
    }
    EXPECT_FALSE(Form->Modified()) << "a column widened for its texts is no change of the window";
}

// Ticks and snapshots dated NaN, infinite, 0 or past 9999 and priced with
// the largest double: no date reaches the time cells (nothing throws), the
// price shows in exponent form, and a dated tick still shows its time.
TEST_F(LeadersTest, TicksWithoutAValidDateAndTheLargestPriceShowSanely)
{
    Form->ContainerReceiveLeaders("NAM", 1, "AAA;");
    Deliver(Form->Container());
    const double inf = HUGE_VAL;
    // Dates count days, and 9999 ends at day 2958465, so 3e6 lies beyond the last year that can be
    // shown.
    for (const double at : {std::nan(""), inf, -inf, 0.0, 3e6}) {
        Feed.Tick("AAA", TickOf({{tfDateTime, at}, {tfLast, 1.7e308}}));
        // The same values come as a tick and as a snapshot, so neither way of delivery may let a
        // bad date through.
        Feed.Snapshot("AAA", TickOf({{tfDateTime, at}, {tfLast, 1.7e308}}));
        Deliver(Form->Container());
        EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColTime), "") << at;
    }
    const QModelIndex row = Form->Grid().index(0, 0, Form->Grid().index(0, 0));
    EXPECT_EQ(Form->Delegate().CellStyle(row.siblingAtColumn(TGainerLoserForm::ColLast)).Text.toStdString(),
              "1.7E+308");
    // The feed's time is taken as UTC and shown in local time, so the expected text is converted
    // the same way and holds in any time zone.
    const TDateTime dated = EncodeDateTime(2026, 3, 2, 14, 30, 0, 0);
    Feed.Tick("AAA", TickOf({{tfDateTime, dated}, {tfLast, 12}}));
    Deliver(Form->Container());
    EXPECT_EQ(Form->Cell(0, 0, TGainerLoserForm::ColTime), TimeToStr(UTCToZoneTime(tzLocal, dated)));
}

// With more rows than fit, the bottom strip's scroll bar at its end shows
// the last column whole beside the grid's vertical scroll bar.
TEST_F(LeadersTest, TheStripsScrollBarReachesTheLastColumn)
{
    Form->resize(500, 200);
    Form->show();
    // Sixteen symbols do not fit a window 200 pixels high, which brings up the vertical scroll bar
    // that takes width from the columns.
    Form->ContainerReceiveLeaders("NAM", 1, "A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;");
    // The layout and the scroll ranges settle over several rounds of events; the maximum read
    // below would otherwise be that of an earlier layout.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(Form->TreeList()->verticalScrollBar()->isVisible());
    auto* strip = Form->findChild<QScrollBar*>("ScrollBar");
    ASSERT_NE(strip, nullptr);
    strip->setValue(strip->maximum());
    const QRect last = Form->TreeList()->visualRect(Form->Grid().index(0, TGainerLoserForm::ColTimeMode));
    // QRect::right is the last pixel inside the rectangle, so the limit is the viewport's width
    // less one.
    EXPECT_LE(last.right(), Form->TreeList()->viewport()->width() - 1);
}

TEST_F(LeadersTest, TheMarketRecordIsCutAndKeptAsItsBytesInTheWorkspace)
{
    TGainLoseMarket m;
    // Lengths of 60 and 120 are cut to the record's limits of 50 for the code and 100 for the
    // name.
    m.Set(std::string(60, 'C'), std::string(120, 'N'));
    EXPECT_EQ(m.CodeLength, 50);
    EXPECT_EQ(m.NameLength, 100);
    // Only the code decides whether the market changes. The new name is dropped as well, as the
    // name read back from the stream shows further down.
    m.Set("NAM", "Same code");
    Form->SetMarket(m);
    EXPECT_EQ(Form->Grid().rowCount(), 3) << "the same code changes nothing";
    EXPECT_EQ(Log("cancel"), std::vector<std::string>{});

    Form->setGeometry(10, 20, 500, 300);
    TMemoryStream stream;
    Form->SaveToStream(stream);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    // The code is stored as a length byte of 3 followed by its letters. The search covers these
    // four bytes and leaves out the literal's closing zero.
    const char record[] = "\x03NAM";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), record, record + 4), bytes.end());
    stream.Seek(0, soBeginning);
    TGainerLoserForm back;
    back.LoadFromStream(stream);
    // Loading must use up exactly what was saved; a reader that stopped short or went too far
    // would misplace whatever follows it in a stream.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(back.Data().Market.GetName(), "North American market");
    EXPECT_FALSE(back.Modified());
}

TEST_F(LeadersTest, TheDialogListsMarketsAndTakesTheFocusedOne)
{
    TGainLosePropForm d;
    TGainLoseMarket m;
    // The current market is given in lower case and without a name. It must still match the EUR
    // line, and taking the focused row then fills in the name.
    m.Set("eur", "");
    d.SetMarket(m);
    // The line without a code and the one without an equals sign are skipped, which leaves two
    // rows.
    d.ContainerReceiveMarkets("NAM=North American market\n=No code\nEUR=European market\nbad line\n");
    ASSERT_EQ(d.Rows().rowCount(), 2);
    // The focused row is read through the current index, so the check does not depend on how the
    // dialog orders its markets.
    EXPECT_EQ(d.Rows().item(d.Markets()->currentIndex().row(), 0)->text(), "EUR") << "the current one is focused";
    ASSERT_TRUE(d.SetMarketFromFocus());
    EXPECT_EQ(d.Market().GetName(), "European market");
}

} // namespace
