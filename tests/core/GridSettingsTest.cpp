/*
 * Checks grid settings against real tree views: column layouts applied by caption, saved to and
 * read from the settings store, option objects streamed and read back, and grids split into
 * printed pages. Printing goes in two steps, first GetGridPageInfo to work out rows per page and
 * page count, then PrintGridPage for each page number. Both need the same margins, resolution and
 * head, or the counts don't fit what is drawn. Most printing tests paint on a recorder that keeps
 * each text with its position, so they compare words and places instead of pixels.
 */
#include "core/GridSettings.h"
#include "tests/TempFolder.h"

#include "base/Carrier.h"
#include "base/controls/QvTextRecorder.h"
#include "platform/SettingsStore.h"

#include "tests/core/GuiTestApp.h"
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// For tests that build their models or views without TGrid, which gets the application through its
// base class.
void App()
{
    GuiTestApp();
}

// A grid of the given rows under the columns Symbol, Last, Change, Volume.
struct TGrid : TGuiTestAppFirst {
    // Cell texts name their place, as in "R2C1" for row 2, column 1, and the printing tests read
    // the row back out of them. The widths are 60, 70, 80 and 90, which later expectations count
    // on.
    explicit TGrid(int rows = 3)
    {
        model.setHorizontalHeaderLabels({"Symbol", "Last", "Change", "Volume"});
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem*> items;
            for (int c = 0; c < 4; ++c)
                items << new QStandardItem(QString("R%1C%2").arg(r).arg(c));
            model.appendRow(items);
        }
        // The header has no sections until the model is set, so resizing them has to come after
        // this.
        view.setModel(&model);
        // With stretching on, the last column would take up the spare room and lose its width of
        // 90.
        view.header()->setStretchLastSection(false);
        for (int c = 0; c < 4; ++c)
            view.header()->resizeSection(c, 60 + 10 * c);
    }
    // Captions from left to right as displayed, found by turning each visual position into the
    // model's column. Hidden columns are included.
    QStringList Order() const
    {
        QStringList order;
        for (int v = 0; v < 4; ++v)
            order << model.headerData(view.header()->logicalIndex(v), Qt::Horizontal).toString();
        return order;
    }
    // The model is declared before the view so that it is destroyed after it. The base class comes
    // before both, as a widget needs the application to exist.
    QStandardItemModel model;
    QTreeView view;
};

TEST(GridSettings, ParamsAppliedByCaptionWithPositionsKept)
{
    TGrid grid;
    TGridParams params;
    TGridParam* p = params.Add();
    EXPECT_EQ(p->Pos, -1) << "a new item keeps the column in place";
    p->Caption = "Change";
    p->Width = 33;
    p->Sorted = gsDescending;
    // This item asks to hide a column and move it to the front. If items were matched by position
    // instead of caption, it would act on a real column and the checks below would show it.
    TGridParam* stray = params.Add();
    stray->Caption = "No such column";
    stray->Visible = false;
    stray->Pos = 0;
    ApplyGridParams(&grid.view, params);
    EXPECT_EQ(grid.Order(), (QStringList{"Symbol", "Last", "Change", "Volume"}));
    // Section numbers here are the model's columns, so 2 is "Change" wherever it is displayed.
    EXPECT_EQ(grid.view.header()->sectionSize(2), 33);
    EXPECT_EQ(grid.view.header()->sortIndicatorSection(), 2);
    EXPECT_EQ(grid.view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(grid.view.header()->isSectionHidden(c)) << "the stray item touches nothing";
}

TEST(GridSettings, ColumnLayoutSavedByNameAndReadBack)
{
    TTempHome home("hv-grid");
    TSettingsStore store(HKEY_CURRENT_USER, GridColumnStoreKey);
    {
        TGrid grid;
        QHeaderView* h = grid.view.header();
        // moveSection takes visual positions, so the model's column 3 is translated first.
        h->moveSection(h->visualIndex(3), 0); // Volume first
        h->resizeSection(1, 123);
        h->hideSection(2);
        h->setSortIndicatorShown(true);
        h->setSortIndicator(0, Qt::AscendingOrder);
        SaveGridColumns(store, "TQuoteForm.Grid", &grid.view);

        // The parameters are read in display order, so after the move the items are Volume,
        // Symbol, Last, Change. That is why the sort mark of model column 0 is found on item 1.
        TGridParams read;
        ReadGridParams(&grid.view, read);
        ASSERT_EQ(read.Count(), 4);
        EXPECT_EQ(read.GetItem(0)->Caption, "Volume");
        EXPECT_EQ(read.GetItem(3)->Caption, "Change");
        // The 80 is the width from TGrid, 60 + 10 * 2. Qt reports a size of 0 for a hidden
        // section, so the width has to be obtained in some other way than by asking for it
        // directly.
        EXPECT_EQ(read.GetItem(3)->Width, 80) << "a hidden column keeps its width";
        EXPECT_FALSE(read.GetItem(3)->Visible);
        EXPECT_EQ(read.GetItem(1)->Sorted, gsAscending);
        EXPECT_EQ(read.GetItem(0)->Pos, -1);
    }
    // A new grid starts in the default order with nothing hidden, so the layout found afterwards
    // can only have come from the store.
    TGrid fresh;
    // A name that was never saved returns false, which lets a caller keep its default layout.
    EXPECT_FALSE(LoadGridColumns(store, "Other", &fresh.view));
    ASSERT_TRUE(LoadGridColumns(store, "TQuoteForm.Grid", &fresh.view));
    EXPECT_EQ(fresh.Order(), (QStringList{"Volume", "Symbol", "Last", "Change"}));
    EXPECT_EQ(fresh.view.header()->sectionSize(1), 123);
    EXPECT_TRUE(fresh.view.header()->isSectionHidden(2));
    EXPECT_EQ(fresh.view.header()->sortIndicatorSection(), 0);
}

TEST(GridSettings, OptionListsAndSettingsRoundTrip)
{
    App();
    auto columns = TCollection::Of<TColumnItem>();
    // "Ask" and "ask" differ only in case. A search ignoring case would stop at index 1, while the
    // exact one must return 2.
    for (const char* n : {"Bid", "Ask", "ask"})
        static_cast<TColumnItem*>(columns->Add())->Name = n;
    EXPECT_EQ(IndexOfColumnItem(*columns, "ask"), 2) << "exact name";
    EXPECT_EQ(IndexOfColumnItem(*columns, "Last"), -1);
    EXPECT_EQ(GetColumnItem(*columns, 1)->Name, "Ask");

    TNewsgroupOptions groups;
    // A fixed identifier, so that its text can be looked for in the written bytes. The second one
    // may be random, as it is only compared with itself.
    const TGUID g1 = StringToGUID("{804FDAA1-C186-4124-A7D3-7FB6A02BF54C}");
    const TGUID g2 = CreateGUID();
    TNewsgroupOption* o = groups.Add();
    o->Name = "Markets";
    o->Checked = true;
    o->CharSet = 222;
    o->Ident = g1;
    // This group stays unchecked, which separates Exists (true) from IsChecked (false) after
    // reading back.
    groups.Add()->Ident = g2;
    TMemoryStream s;
    WritePersistent(s, &groups);
    const std::string text(s.Bytes().begin(), s.Bytes().end());
    EXPECT_NE(text.find("GUID_IDENT"), std::string::npos);
    // The leading byte 0x26 is 38, the length of the text: 36 characters and two braces. With that
    // byte the searched string is 39 long, the count passed to the constructor.
    EXPECT_NE(text.find(std::string("\x26{804FDAA1-C186-4124-A7D3-7FB6A02BF54C}", 39)), std::string::npos)
        << "braced text as a chunked short string";
    // Writing leaves the position at the end of the stream, so reading has to start again from 0.
    s.SetPosition(0);
    TNewsgroupOptions read;
    ReadPersistent(s, &read);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_TRUE(read.IsChecked(g1));
    EXPECT_FALSE(read.IsChecked(g2));
    EXPECT_TRUE(read.Exists(g2));
    EXPECT_FALSE(read.Exists(CreateGUID()));
    EXPECT_FALSE(read.IsChecked(CreateGUID()));
    EXPECT_EQ(read.GetItem(0)->CharSet, 222);

    TGridSettings settings;
    TGridParams params;
    params.Add()->Caption = "Last";
    settings.SetParams(params);
    TGridColorScheme scheme;
    scheme.Background = clBlack;
    settings.SetColorScheme(scheme);
    TMemoryStream ss;
    WritePersistent(ss, &settings);
    ss.SetPosition(0);
    TGridSettings back;
    ReadPersistent(ss, &back);
    ASSERT_EQ(back.Params().Count(), 1);
    EXPECT_EQ(back.Params().GetItem(0)->Caption, "Last");
    EXPECT_EQ(back.GetColorScheme()->Background, clBlack);
}

// One pagination case. The margin height is in device units at 96 dots per inch, and the text in
// why names the case when a check fails.
struct PageCase {
    const char* why;
    int rows;
    int marginHeight;
};

TEST(GridSettings, PagesHoldEveryRowExactlyOnce)
{
    const PageCase cases[] = {
        {"no rows: one page of the head alone", 0, 1000},
        {"one partial page", 5, 1000},
        {"several pages, last partial", 250, 1000},
        {"margins smaller than two rows still print a row a page", 7, 10},
    };
    // The image serves only as a device to measure on. This test asks for page counts and row
    // ranges and never prints.
    QImage page(1200, 1600, QImage::Format_RGB32);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.why);
        TGrid grid(c.rows);
        QPainter p(&page);
        const TGridPageInfo info = GetGridPageInfo(&grid.view, QRect(50, 50, 1000, c.marginHeight), {96, 96}, p);
        EXPECT_GE(info.RowsPerPage, 1);
        EXPECT_EQ(info.MinPage, 1);
        EXPECT_EQ(info.CurrentPage, -1);
        // One counter per row shows both kinds of error: a row left out stays at 0, and a row on
        // two pages reaches 2.
        std::vector<int> seen(static_cast<size_t>(c.rows), 0);
        for (int n = 1; n <= info.MaxPage; ++n) {
            const auto [first, last] = GridPageRows(info, c.rows, n);
            // With no rows the range must come back reversed, first past last. The loop below then
            // does nothing and never indexes the empty vector.
            EXPECT_EQ(first <= last, c.rows > 0);
            for (int r = first; r <= last; ++r)
                ++seen[static_cast<size_t>(r)];
        }
        for (int s : seen) {
            EXPECT_EQ(s, 1);
        }
        EXPECT_GE(info.MaxPage, 1);
    }
}

// A tree prints every row, each category followed by its rows, expanded or
// not, in the texts the caller gives; the pages share them out once.
TEST(GridSettings, PrintedPagesHoldEveryRowOfATreeInTheTextsGiven)
{
    App();
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({"Name", "Last"});
    for (const char* category : {"Gainers", "Losers"}) {
        auto* top = new QStandardItem(category);
        model.appendRow({top, new QStandardItem});
        for (int i = 1; i <= 3; ++i)
            top->appendRow({new QStandardItem(QString("%1%2").arg(category[0]).arg(i)),
                            new QStandardItem(QString::number(i * 1.5))});
    }
    QTreeView view;
    view.setModel(&model);
    // Three children are visible and three are not, so a printer that walked only what the screen
    // shows would lose L1 to L3.
    view.expand(model.index(0, 0)); // the losers stay collapsed
    // The prefix marks texts of the first column, so they can be picked out below from the
    // captions and the numbers. It also shows that this function supplies the printed text.
    const TGridCellText shown = [](const QModelIndex& cell) {
        return cell.column() == 0 ? "c0:" + cell.data().toString() : cell.data().toString();
    };
    const QStringList all = {"Gainers", "G1", "G2", "G3", "Losers", "L1", "L2", "L3"};
    // The lower height gives less room for rows, so the same expectations are checked under a
    // different page split.
    for (const int height : {2000, 300}) {
        SCOPED_TRACE(height);
        TQvTextRecorder page(QSize(1200, 2400), 192);
        QPainter p(&page);
        const TGridPageInfo info = GetGridPageInfo(&view, QRect(20, 20, 1000, height), {192, 192}, p);
        // Rounds up, so a partly filled last page counts: 8 rows at 3 a page give (8 + 2) / 3 = 4
        // - 1 = 3 pages.
        EXPECT_EQ(info.MaxPage, (all.size() + info.RowsPerPage - 1) / info.RowsPerPage);
        // All pages go to one recorder, so its texts run on from page to page and can be compared
        // with the whole list in order.
        for (int n = 1; n <= info.MaxPage; ++n)
            PrintGridPage(&view, n, p, QRect(20, 20, 1000, height), {192, 192}, shown);
        QStringList names;
        for (const TQvTextRecorder::TText& t : page.Texts())
            if (t.Text.startsWith("c0:"))
                names << t.Text.mid(3);
        EXPECT_EQ(names, all);
        EXPECT_TRUE(page.Holds("4.5")) << "the other columns too";
    }
}

// A page says what it shows: the title and bands it is given, then the
// column captions, whole; an empty grid prints them alone. Of a grid without
// its header and without a head, an empty grid prints no page.
TEST(GridSettings, APageHoldsItsHeadAlsoWithoutRows)
{
    TGrid grid(0);
    grid.view.header()->resizeSection(0, 8); // narrower than "Symbol"
    // The second list gives each column its band: Symbol and Last under "Quote", Change and Volume
    // under "Size".
    const TGridPageHead head({{"Quote", "Size"}, {0, 0, 1, 1}}, "Level II - (ALPH)");
    TQvTextRecorder page(QSize(1200, 1600), 192);
    QPainter p(&page);
    // The head is passed to both calls because it takes room on the page. Here it is also what
    // makes a page exist at all without rows.
    EXPECT_EQ(GetGridPageInfo(&grid.view, QRect(20, 20, 1000, 1000), {192, 192}, p, head).MaxPage, 1);
    PrintGridPage(&grid.view, 1, p, QRect(20, 20, 1000, 1000), {192, 192}, {}, head);
    QStringList texts;
    for (const TQvTextRecorder::TText& t : page.Texts())
        texts << t.Text;
    EXPECT_EQ(texts, (QStringList{"Level II - (ALPH)", "Quote", "Size", "Symbol", "Last", "Change", "Volume"}));
    // "Symbol" in bold fits before the next caption starts.
    QFont bold = grid.view.font();
    // Scales the screen font to the printer's resolution. A 12 pixel font on a 96 dpi screen
    // becomes 12 * 192 / 96 = 24 pixels, and text must be measured at that size to compare with
    // recorded positions.
    bold.setPixelSize(QFontInfo(grid.view.font()).pixelSize() * 192 / grid.view.logicalDpiY());
    bold.setBold(true);
    const auto at = [&](const QString& text) {
        for (const TQvTextRecorder::TText& t : page.Texts())
            if (t.Text == text)
                return t.At.x();
        return -1.0;
    };
    EXPECT_GE(at("Last") - at("Symbol"), QFontMetrics(bold, &page).horizontalAdvance("Symbol"));

    grid.view.setHeaderHidden(true);
    EXPECT_EQ(GetGridPageInfo(&grid.view, QRect(20, 20, 1000, 1000), {192, 192}, p).MaxPage, 0);
}

// A column the screen shows narrower than its texts (a date cut to
// "18 Dec 20...") prints them whole: the next column starts past the widest
// of the first rows, in the texts the pages are printed with.
TEST(GridSettings, APrintedColumnHoldsItsCellsTextsWhole)
{
    TGrid grid(3);
    // The long text sits in the second row, so measuring the first row alone would make the column
    // too narrow.
    grid.model.item(1, 0)->setText("18 Dec 2026");
    grid.view.header()->resizeSection(0, 30);
    // The added brackets make the printed text wider than the model's, so the column has to be
    // measured in the text this function returns.
    const TGridCellText shown = [](const QModelIndex& cell) { return "<" + cell.data().toString() + ">"; };
    TQvTextRecorder page(QSize(1200, 1600), 192);
    QPainter p(&page);
    const QRect margins(20, 20, 1000, 1000);
    PrintGridPage(&grid.view, 1, p, margins, {192, 192}, shown);
    const auto at = [&](const QString& text) {
        for (const TQvTextRecorder::TText& t : page.Texts())
            if (t.Text == text)
                return t.At.x();
        return -1.0;
    };
    QFont font = grid.view.font();
    font.setPixelSize(QFontInfo(grid.view.font()).pixelSize() * 192 / grid.view.logicalDpiY());
    // This has to hold before the comparison below. A missing text is reported as -1, which would
    // only make the distance larger and let that check pass.
    ASSERT_GE(at("<18 Dec 2026>"), 0);
    EXPECT_GE(at("<R1C1>") - at("<18 Dec 2026>"), QFontMetrics(font, &page).horizontalAdvance("<18 Dec 2026>"));
}

// A grid wider than the page prints every shown column: the columns that do
// not fit go on the pages across, which repeat the first column when it
// fits beside the next; pages run across, then down, each row page printed
// across whole. A hidden column is never printed.
TEST(GridSettings, EveryShownColumnIsPrintedOnThePagesAcross)
{
    const struct {
        const char* why;
        int width;
        bool across;        // more than one page across
        bool firstRepeated; // the pages across repeat the first column
    } cases[] = {
        {"the page holds every column", 2000, false, false},
        {"the rest across, the first column repeated", 300, true, true},
        {"no two columns fit: one a page, none repeated", 60, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TGrid grid(40);
        grid.view.header()->hideSection(2);
        const QRect margins(20, 20, c.width, 600);
        // Pages are measured once on a recorder of the same size and resolution as those printed
        // below, so the result is valid for each of them.
        TQvTextRecorder measure(QSize(2400, 800), 192);
        QPainter m(&measure);
        const TGridPageInfo info = GetGridPageInfo(&grid.view, margins, {192, 192}, m);
        // Pages needed for the rows alone, rounded up: at 15 rows a page, (40 + 14) / 15 gives 3.
        const int rowPages = (40 + info.RowsPerPage - 1) / info.RowsPerPage;
        EXPECT_GT(rowPages, 1);
        const int across = info.MaxPage / rowPages;
        EXPECT_EQ(across > 1, c.across);
        // The division above drops a remainder. This check fails if the page count is not a whole
        // number of row pages times pages across.
        EXPECT_EQ(info.MaxPage, rowPages * across);
        std::map<QString, int> printed;
        for (int n = 1; n <= info.MaxPage; ++n) {
            SCOPED_TRACE(n);
            TQvTextRecorder page(QSize(2400, 800), 192);
            QPainter p(&page);
            PrintGridPage(&grid.view, n, p, margins, {192, 192});
            const auto [first, last] = GridPageRows(info, 40, n);
            // Pages side by side show the same rows. With two across, pages 1 and 2 start at row
            // 0, and page 3 starts at RowsPerPage.
            EXPECT_EQ(first, (n - 1) / across * info.RowsPerPage) << "across, then down";
            bool holdsFirst = false;
            for (const TQvTextRecorder::TText& t : page.Texts()) {
                ++printed[t.Text];
                holdsFirst |= t.Text == "Symbol";
                // Takes the row out of a cell text: "R12C3" loses its R, and the part before the C
                // is 12. No caption starts with an R, so captions give -1 and skip the range
                // check.
                const int row = t.Text.startsWith('R') ? t.Text.mid(1).section('C', 0, 0).toInt() : -1;
                if (row >= 0) {
                    EXPECT_TRUE(first <= row && row <= last) << t.Text.toStdString();
                }
                EXPECT_LE(t.At.x(), margins.right()) << "nothing past the margin";
            }
            // Holds for pages other than the leftmost of their row page. The leftmost carries the
            // first column in its own right.
            if ((n - 1) % across > 0) {
                EXPECT_EQ(holdsFirst, c.firstRepeated);
            }
        }
        for (int r = 0; r < 40; ++r)
            for (int col : {0, 1, 3}) {
                const QString cell = QString("R%1C%2").arg(r).arg(col);
                // A repeated first column is printed once on each page across, and other cells
                // exactly once overall. A text never printed counts as 0, because the map creates
                // the missing entry.
                EXPECT_EQ(printed[cell], col == 0 && c.firstRepeated ? across : 1) << cell.toStdString();
            }
        EXPECT_EQ(printed["R0C2"], 0) << "the hidden column";
        EXPECT_EQ(printed["Change"], 0);
        // Volume lies on one page across, and its caption is printed again for each row page.
        EXPECT_EQ(printed["Volume"], rowPages);
    }
}

// A grid that hides its header prints its captions when the page asks for
// them (a list whose columns the screen does not name).
TEST(GridSettings, AHeadlessGridPrintsItsCaptionsWhenAsked)
{
    TGrid grid(2);
    grid.view.setHeaderHidden(true);
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        TQvTextRecorder page(QSize(1200, 1600), 192);
        QPainter p(&page);
        // The last argument asks for the captions although the view hides its header. The title is
        // printed in both cases.
        const TGridPageHead head({}, "Headlines", asked);
        ASSERT_EQ(GetGridPageInfo(&grid.view, QRect(20, 20, 1000, 1000), {192, 192}, p, head).MaxPage, 1);
        PrintGridPage(&grid.view, 1, p, QRect(20, 20, 1000, 1000), {192, 192}, {}, head);
        QStringList texts;
        for (const TQvTextRecorder::TText& t : page.Texts())
            texts << t.Text;
        const QStringList captions = {"Symbol", "Last", "Change", "Volume"};
        EXPECT_EQ(texts.mid(0, asked ? 5 : 1), asked ? QStringList{"Headlines"} + captions : QStringList{"Headlines"});
        // The first cell must follow directly, at index 5 after the title and four captions, or at
        // index 1 after the title alone. In the second case this proves that no caption slipped in
        // between.
        EXPECT_EQ(texts.mid(asked ? 5 : 1, 1), QStringList{"R0C0"});
    }
}

TEST(GridSettings, PrintedPageShowsHeaderRowsAndLines)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // QImage shares its data until one copy is written to, so painting here leaves blank white for
    // the comparison.
    QImage image = blank;
    TGrid grid(40);
    grid.view.header()->hideSection(1);
    {
        // The inner block ends the painter before the image is compared and read.
        QPainter p(&image);
        const TGridPageInfo info = GetGridPageInfo(&grid.view, QRect(20, 20, 760, 560), {192, 192}, p);
        EXPECT_GT(info.MaxPage, 1);
        // The second page is printed to show that the grid is drawn on a following page as well as
        // on the first.
        PrintGridPage(&grid.view, 2, p, QRect(20, 20, 760, 560), {192, 192});
    }
    EXPECT_NE(image, blank);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white)) << "nothing outside the margins";
    // The left edge of the first column is a silver line.
    EXPECT_EQ(image.pixelColor(20, 100), QColor(0xC0, 0xC0, 0xC0));
    // Leaves the page for viewing by eye. The result of save is not checked, so a failure to write
    // does not fail the test.
    image.save(QString::fromStdString(std::filesystem::temp_directory_path().string() + "/hv_grid_page.png"));
}

} // namespace
