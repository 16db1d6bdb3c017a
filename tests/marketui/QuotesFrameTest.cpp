// The quotes page against the scripted feed: the cells a table of ticks
// leaves, blinks, sorting, the properties dialog, symbols by paste and drop,
// and the page saved in a workspace window and read back byte for byte.
#include "app/TabSheetForm.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "marketui/QuotePropertiesForm.h"
#include "marketui/QuotesFrame.h"
#include "marketui/SymbolDrop.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>

namespace {

// Checks the quotes page by comparing what a cell displays, what its row stores and what was asked
// of the feed after scripted input. The fixture scripts a stock and an index, and each test builds
// its own page on them. Add and Send push symbols or a tick towards the page and then run Deliver,
// so the result can be read on the next line. Shown reads the text the delegate would paint, while
// CellText reads the stored value, and the two may differ. Rows keep their state between steps, so
// the order of sends within a test matters.
class QuotesFrameTest : public MarketWindowTest {
protected:
    QuotesFrameTest()
    {
        TQuotesFrame::Register();
        // Written before any page exists, since new rows take their time mode from this stored
        // default. The GMT time cell and the tmUTC checks below depend on it.
        MarketDefaults()->WriteInteger("Quotes\\TimeZone", MarketEnums::tmUTC);
        Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, -1));
        Feed.SetInfo(InfoOf("IDX", "Index <b>One</b>", "NYVO", ps100th, -1, scIndex));
    }
    void Add(TQuotesFrame& f, std::initializer_list<const char*> idents)
    {
        TSymbols s;
        for (const char* i : idents) {
            TSymbol& x = s.Add();
            x.Ident = i;
            x.DataFeed = Feed.Name();
        }
        f.AddSymbols(s);
        Deliver(f.Container());
    }
    // With exists false the tick goes straight to the page's container callback, because the
    // feed's Tick has no argument to say that a symbol has no data.
    void Send(TQuotesFrame& f, const char* ident, const TTickData& t, bool exists = true)
    {
        if (exists)
            Feed.Tick(ident, t);
        else
            f.ContainerReceiveTick(Feed.Name(), ident, false, t);
        Deliver(f.Container());
    }
    QString Shown(TQuotesFrame& f, int row, int column)
    {
        return f.Delegate().CellStyle(f.Model().index(row, column)).Text;
    }
};

TEST_F(QuotesFrameTest, TicksFillTheCellsAndZeroOrMissingValuesKeepThem)
{
    TQuotesFrame f;
    Add(f, {"ALPH"});
    ASSERT_EQ(f.RowCount(), 1);
    EXPECT_EQ(Shown(f, 0, f.ColLast), "Loading...") << "a new row waits for its first tick";
    // The page asks for information first, then a snapshot, then live ticks. TakeLog empties the
    // log, so this list is everything asked up to here.
    EXPECT_EQ(Feed.TakeLog(), (std::vector<std::string>{"info ALPH", "snapshot ALPH", "tick ALPH"}));
    EXPECT_EQ(f.CellText(0, f.ColDescription), "Alpha Works");
    EXPECT_EQ(f.CellText(0, f.ColExchange), "NYVO");

    struct TStep {
        const char* Why;
        TTickData Tick;
        bool Exists;
        int Column;
        QString Shown;
    };
    // The steps run in order on one row, and each relies on values left by those before it. With a
    // last of 10.5 and a previous close of 10, the change is 0.5 and the % change 5. An open of
    // 9.5 against the same close gives -5. The day fraction .5 in the second step is noon, which
    // the final step still shows as 12:00:00 although its tick carries no time.
    const TStep steps[] = {
        {"a halted symbol's tick (no data) changes nothing", TickOf({{tfLast, 9}}), false, f.ColLast, "Loading..."},
        {"last without previous close", TickOf({{tfLast, 10}, {tfDateTime, 46000.5}}), true, f.ColLast, "10"},
        {"no change while the previous close is unknown", TickOf({{tfLast, 10}}), true, f.ColChange, ""},
        {"a zero previous close is no value", TickOf({{tfPreviousClose, 0}, {tfLast, 10}}), true, f.ColChange, ""},
        {"the previous close", TickOf({{tfPreviousClose, 10}}), true, f.ColPrevClose, "10"},
        {"change at the price scale", TickOf({{tfLast, 10.5}}), true, f.ColChange, "0.5"},
        {"% change with two decimals, zeros dropped", TickOf({{tfLast, 10.5}}), true, f.ColChangePer, "5"},
        {"a zero last keeps the last", TickOf({{tfLast, 0}}), true, f.ColLast, "10.5"},
        {"a zero total volume keeps the volume", TickOf({{tfTotalVolume, 0}}), true, f.ColVolume, ""},
        {"volumes are whole numbers", TickOf({{tfTotalVolume, 1234.6}}), true, f.ColVolume, "1235"},
        {"sizes are whole numbers", TickOf({{tfBidSize, 300.25}, {tfBid, 10.25}}), true, f.colBidVolume, "300"},
        {"% open needs an open above 0", TickOf({{tfOpen, 0}}), true, f.ColChangeOpen, ""},
        {"% open", TickOf({{tfOpen, 9.5}}), true, f.ColChangeOpen, "-5"},
        {"missing fields keep their cells", TickOf({{tfAsk, 10.75}}), true, f.ColBid, "10.25"},
        {"trade volume of a stock", TickOf({{tfTradeVolume, 100}}), true, f.colTradeVolume, "100"},
        {"time of the last quote in GMT", TickOf({{tfAskSize, 5}}), true, f.ColTime, "12:00:00"},
    };
    // One column is checked per step, so a step whose tick has two fields, such as the bid size
    // with the bid, can prepare a value that a later step reads.
    for (const TStep& s : steps) {
        Send(f, "ALPH", s.Tick, s.Exists);
        EXPECT_EQ(Shown(f, 0, s.Column), s.Shown) << s.Why;
    }
    // The steps leave +5 in the % change cell and -5 in the % open cell, so one row covers both
    // signs.
    const QColor positive = ColorToQColor(f.ColorScheme().PositiveColor);
    const QColor negative = ColorToQColor(f.ColorScheme().NegativeColor);
    EXPECT_EQ(f.Delegate().CellStyle(f.Model().index(0, f.ColChangePer)).TextColor, positive);
    EXPECT_EQ(f.Delegate().CellStyle(f.Model().index(0, f.ColChangeOpen)).TextColor, negative);
}

// A row of a symbol the feed has not (a chain's contract it cannot give)
// shows it has no data instead of loading for ever, in a column widened for
// it by the program (which changes nothing the user would save); a first
// tick makes it a row like any other.
TEST_F(QuotesFrameTest, ARowOfASymbolTheFeedHasNotShowsItIsUnavailable)
{
    // Must be set before the symbols are added. Otherwise the feed stays silent about an unknown
    // ident and the row is never told that it is missing.
    Feed.AnswerUnknownInfo = true;
    TQuotesFrame f;
    // Narrow enough that the state text cannot fit, so the width check below passes only if the
    // page widened the column itself.
    f.TreeList()->header()->resizeSection(f.ColLast, 20);
    Add(f, {"ALPH"});
    // Adding ALPH is a user's change. Clearing the flag here leaves the unavailable row and its
    // widened column as the only things that could set it again.
    f.ClearModified();
    Add(f, {"DLTA F1"});
    ASSERT_EQ(f.RowCount(), 2);
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(Shown(f, 0, f.ColLast), "Loading...") << "a known symbol waits for its first tick";
    EXPECT_EQ(Shown(f, 1, f.ColLast), "Unavailable");
    // Measured in the font the delegate gives this very cell, so the check holds for whatever font
    // the scheme uses.
    const QFontMetrics metrics(f.Delegate().CellStyle(f.Model().index(1, f.ColLast)).Font);
    EXPECT_GT(f.TreeList()->header()->sectionSize(f.ColLast), metrics.horizontalAdvance("Unavailable"))
        << "the state text is shown whole, not cut to \"Unaval...\"";
    Send(f, "DLTA F1", TickOf({{tfLast, 12}}));
    EXPECT_EQ(Shown(f, 1, f.ColLast), "12");
}

TEST_F(QuotesFrameTest, IndexTradeVolumeIsBlankAndFeedTextsArePlain)
{
    TQuotesFrame f;
    Add(f, {"IDX"});
    // The same field shows as 100 for the stock ALPH in the first test. Here only the symbol's
    // category, scIndex, makes the cell blank.
    Send(f, "IDX", TickOf({{tfLast, 100}, {tfTradeVolume, 7}}));
    EXPECT_EQ(f.CellText(0, f.colTradeVolume), "7") << "the value is kept";
    EXPECT_EQ(Shown(f, 0, f.colTradeVolume), "");
    EXPECT_EQ(Shown(f, 0, f.ColDescription), "Index <b>One</b>") << "feed texts are not rich text";
}

TEST_F(QuotesFrameTest, ChangedCellsBlinkInTheSchemeColoursFor600Milliseconds)
{
    TQuotesFrame f;
    Add(f, {"ALPH"});
    const QModelIndex last = f.Model().index(0, f.ColLast);
    // A selected row may be drawn in other colours, so nothing is selected while the blink colours
    // are read.
    f.TreeList()->selectionModel()->clear();
    const TGridColorScheme& s = f.ColorScheme();
    struct TCase {
        const char* Why;
        double Last;
        // Milliseconds the test clock moves between the tick and the reading of the cell.
        uint64_t After;
        QColor Text;
    };
    const TCase cases[] = {
        {"the first price counts as up", 10, 0, ColorToQColor(s.TextPattern.MoveUpColor)},
        {"down", 9, 0, ColorToQColor(s.TextPattern.MoveDownColor)},
        {"unchanged", 9, 599, ColorToQColor(s.TextPattern.UnchangedColor)},
        {"the blink ends after 600 ms", 9, 600, ColorToQColor(s.DataFont.Color)},
    };
    for (const TCase& c : cases) {
        Send(f, "ALPH", TickOf({{tfLast, c.Last}}));
        // The clock moves after the tick, so After is the exact age of the blink when the style is
        // read. A repeated price of 9 still blinks as unchanged at 599 ms, and at 600 ms the text
        // is back to the data font's colour.
        Now += c.After;
        const TCellStyle style = f.Delegate().CellStyle(last);
        EXPECT_EQ(style.TextColor, c.Text) << c.Why;
        EXPECT_EQ(style.Background, ColorToQColor(clBlack)) << c.Why << ": the dark scheme keeps the canvas";
    }
}

TEST_F(QuotesFrameTest, SortingComparesNumbersAsNumbersAndTextsIgnoringCase)
{
    TQuotesFrame f;
    for (const char* i : {"b1", "A2", "c3"})
        Feed.SetInfo(InfoOf(i, i, "X", psAsIs));
    Add(f, {"b1", "A2", "c3"});
    // Chosen so that text order would differ: compared as text, "9.5" would come first in
    // descending order, but as numbers 100 does.
    const double lasts[] = {9.5, 10, 100};
    int n = 0;
    for (const char* i : {"b1", "A2", "c3"})
        Send(f, i, TickOf({{tfLast, lasts[n++]}}));
    f.TreeList()->sortByColumn(f.ColLast, Qt::DescendingOrder);
    EXPECT_EQ(f.RowIdent(0), "c3");
    EXPECT_EQ(f.RowIdent(2), "b1");
    f.TreeList()->sortByColumn(f.ColIdent, Qt::AscendingOrder);
    EXPECT_EQ(f.RowIdent(0), "A2");
    // The row added as b1 is found by "B1", so the lookup ignores case. It moved from row 0 to row
    // 1 when A2 sorted ahead of it.
    EXPECT_EQ(f.FindSymbolRow("B1"), 1) << "the row hash follows the sorted rows";
}

TEST_F(QuotesFrameTest, PropertiesApplyTheTimeModeToSelectedRowsAndStoreTheDefault)
{
    TQuotesFrame f;
    Add(f, {"ALPH", "IDX"});
    // The dialog changes the selected rows, so the selection is reduced to row 1 and row 0 serves
    // as the control.
    f.TreeList()->selectionModel()->clear();
    f.SelectRow(1);
    f.ClearModified();
    {
        TQuotePropertiesForm d(f);
        // The list's index is compared with the enum directly, so the entries must stay in the
        // order of the MarketEnums time modes.
        EXPECT_EQ(d.cmbTimeZone()->currentIndex(), MarketEnums::tmUTC);
        EXPECT_FALSE(d.btnApply()->isEnabled());
        d.cmbTimeZone()->setCurrentIndex(MarketEnums::tmMarket);
        EXPECT_TRUE(d.btnApply()->isEnabled());
        // Makes Apply store the mode as the default too, which the row added below then picks up.
        d.cbxUseAsDefaults()->setChecked(true);
        d.btnApply()->click();
        EXPECT_FALSE(d.btnApply()->isEnabled());
    }
    EXPECT_EQ(f.RowItem(1)->TimeMode, MarketEnums::tmMarket);
    EXPECT_EQ(f.RowItem(0)->TimeMode, MarketEnums::tmUTC) << "rows not selected keep theirs";
    EXPECT_EQ(Shown(f, 1, f.ColTimeMode), "Market");
    EXPECT_TRUE(f.Modified());
    Feed.SetInfo(InfoOf("NEW", "New", "X", psAsIs));
    Add(f, {"NEW"});
    EXPECT_EQ(f.RowItem(2)->TimeMode, MarketEnums::tmMarket) << "new rows take the stored default";
    f.TreeList()->selectionModel()->clear();
    TQuotePropertiesForm none(f);
    EXPECT_EQ(none.cmbTimeZone()->currentIndex(), MarketEnums::tmMarket)
        << "without a selected row the list shows the mode new rows take";
}

// A window whose selection is two symbols.
class TSourceWindow : public QWidget, public ISymbolSource {
public:
    int GetSelectedSymbolCount() override { return 2; }
    void GetSelectedSymbols(TSymbols& symbols) override
    {
        // One ident the page lacks and one it already shows, so a drop of both adds a single row.
        for (const char* i : {"DROP1", "ALPH"}) {
            TSymbol& s = symbols.Add();
            s.Ident = i;
            s.DataFeed = ScriptedFeedName;
        }
    }
    std::string ScriptedFeedName;
};

TEST_F(QuotesFrameTest, SymbolsArriveByDropAndPasteOncePerIdent)
{
    TQuotesFrame f;
    Add(f, {"ALPH"});
    TSourceWindow source;
    source.ScriptedFeedName = Feed.Name();
    // The drag starts from a plain child widget, so the filter has to find the symbol source among
    // its parents. The child belongs to source and goes with it.
    auto* child = new QWidget(&source);
    EXPECT_TRUE(f.DropFilter().Drop(child));
    EXPECT_EQ(f.RowCount(), 2) << "ALPH is shown already";
    // The grid lies inside the page, so accepting this drop would give the page its own symbols
    // back.
    EXPECT_FALSE(f.DropFilter().Drop(f.TreeList())) << "a drag from the page itself";
    TSymbols clip;
    TSymbol& s = clip.Add();
    s.Ident = "PASTED";
    s.DataFeed = Feed.Name();
    TSymbolClipboard::SetSymbols(clip);
    EXPECT_TRUE(f.DropFilter().Paste());
    EXPECT_EQ(f.RowIdent(2), "PASTED");
}

TEST_F(QuotesFrameTest, ReplaceSymbolKeepsThePlaceAndIgnoresAShownSymbol)
{
    TQuotesFrame f;
    Add(f, {"A", "B", "C"});
    // C is already in row 2, so replacing B with it must change nothing, or the page would show C
    // twice. D is new and takes over row 1.
    TSymbol oldSymbol{"B", Feed.Name()}, shown{"C", Feed.Name()}, fresh{"D", Feed.Name()};
    f.ReplaceSymbol(&oldSymbol, shown);
    EXPECT_EQ(f.RowCount(), 3);
    f.ReplaceSymbol(&oldSymbol, fresh);
    ASSERT_EQ(f.RowCount(), 3);
    EXPECT_EQ(f.RowIdent(1), "D");
    EXPECT_EQ(f.SelectedRows(), std::vector<int>{1});
    // The data list is counted as well as the rows, which shows that B's item was removed and not
    // merely hidden.
    EXPECT_EQ(f.QuoteData().Items().Count(), 3);
}

TEST_F(QuotesFrameTest, AWorkspaceKeepsTheRowsInTheirAddedOrderByteForByte)
{
    TTabSheetForm sheet(nullptr, TQuotesFrame::staticMetaObject);
    auto* page = static_cast<TQuotesFrame*>(sheet.Page(0));
    Add(*page, {"ALPH", "IDX"});
    Send(*page, "IDX", TickOf({{tfTotalVolume, 10}}));
    Send(*page, "ALPH", TickOf({{tfTotalVolume, 20}}));
    page->TreeList()->sortByColumn(page->ColVolume, Qt::DescendingOrder);
    // The row is looked up by ident because the sort above may have moved it.
    page->SetRowTimeMode(page->FindSymbolRow("IDX"), MarketEnums::tmMarket);
    page->TreeList()->setColumnWidth(page->ColLast, 77);
    TMemoryStream first;
    sheet.SaveToStream(first);

    // Opened while the workspace area has painting suspended.
    QWidget area;
    // In Qt, children of a widget with updates disabled are disabled too, and enabling the parent
    // turns them on again unless they were disabled explicitly. A load that switched the grid off
    // itself and left it so would fail the check below.
    area.setUpdatesEnabled(false);
    auto* loaded = new TTabSheetForm(&area);
    // Saving leaves the position at the end of the stream, so it is rewound before it is read.
    first.SetPosition(0);
    loaded->LoadFromStream(first);
    area.setUpdatesEnabled(true);
    auto* again = static_cast<TQuotesFrame*>(loaded->Page(0));
    EXPECT_TRUE(again->TreeList()->updatesEnabled()) << "the grid paints once the area does";
    ASSERT_EQ(again->QuoteData().Items().Count(), 2);
    EXPECT_EQ(again->QuoteData().Item(0)->Ident, "ALPH") << "the order rows were added in";
    EXPECT_EQ(again->RowItem(again->FindSymbolRow("IDX"))->TimeMode, MarketEnums::tmMarket);
    EXPECT_EQ(again->RowItem(0)->ExchangeTimeZone, -2);
    EXPECT_EQ(again->TreeList()->columnWidth(again->ColLast), 77);
    // Saving the loaded sheet again compares every stored detail at once, including those with no
    // check of their own.
    TMemoryStream second;
    loaded->SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

TEST_F(QuotesFrameTest, AReopenedPageKeepsItsSortAndItsRowsFollowItAsValuesArrive)
{
    TTabSheetForm sheet(nullptr, TQuotesFrame::staticMetaObject);
    auto* page = static_cast<TQuotesFrame*>(sheet.Page(0));
    Feed.SetInfo(InfoOf("BETA", "Beta Mills", "NYVO", ps100th, -1));
    Add(*page, {"ALPH", "BETA", "IDX"});
    // The prices rise in the order the rows are added, so the descending sort gives the exact
    // reverse, IDX BETA ALPH, and cannot be mistaken for the added order.
    const std::pair<const char*, double> lasts[] = {{"ALPH", 5}, {"BETA", 7}, {"IDX", 9}};
    for (const auto& [ident, last] : lasts)
        Send(*page, ident, TickOf({{tfLast, last}}));
    page->TreeList()->sortByColumn(page->ColLast, Qt::DescendingOrder);
    ASSERT_EQ(page->RowIdent(0), "IDX");
    TMemoryStream file;
    sheet.SaveToStream(file);

    // No page class is given here, so the page has to come from the stream.
    TTabSheetForm loaded(nullptr);
    file.SetPosition(0);
    loaded.LoadFromStream(file);
    auto* again = static_cast<TQuotesFrame*>(loaded.Page(0));
    const QHeaderView* header = again->TreeList()->header();
    EXPECT_EQ(header->sortIndicatorSection(), again->ColLast);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Runs pending events before each look, so a sort that is put off until the event loop can
    // take place. Each ident is followed by a space, hence the space at the end of the expected
    // texts.
    const auto order = [&] {
        QApplication::processEvents();
        std::string idents;
        for (int r = 0; r < again->RowCount(); ++r)
            idents += again->RowIdent(r) + " ";
        return idents;
    };
    // The prices come again from the feed, in any order.
    for (const auto& [ident, last] : lasts)
        Send(*again, ident, TickOf({{tfLast, last}}));
    EXPECT_TRUE(ProcessUntil([&] { return order() == "IDX BETA ALPH "; }, 3000)) << order();
    again->TreeList()->clearSelection();
    again->SelectRow(again->FindSymbolRow("BETA"));
    // ALPH rises from 5 to 12 and passes both others. BETA moves from row 1 to row 2 without a
    // tick of its own, and the selection must move with it.
    Send(*again, "ALPH", TickOf({{tfLast, 12}}));
    EXPECT_TRUE(ProcessUntil([&] { return order() == "ALPH IDX BETA "; }, 3000)) << order();
    EXPECT_EQ(again->SelectedRows(), std::vector<int>{2}) << "the selection goes with its row";
}

} // namespace
