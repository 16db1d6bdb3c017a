// Printing as a user meets it under a real X server: File > Preview... of a
// window made through the lookup, of the quotes page (every page across,
// the preview still while ticks arrive), of the option chain, of a chart on
// a white background, of times and sales and of the headlines, each page
// read back through the texts drawn on it and compared with what the
// window shows.
#include "tests/TempFolder.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/EndToEnd.h"

#include <QImage>
#include <QMap>
#include <algorithm>
#include <tuple>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// The report's lines of the window of a class whose title starts with title.
QStringList PrintE2EWindow(const QStringList& lines, const QString& windowClass, const QString& title)
{
    QStringList out;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " " + title);
        else if (inside)
            out << l;
    }
    return out;
}

// What a window's grid shows in its first row, cell by cell.
QStringList PrintE2EFirstShown(const QStringList& windowLines, const QString& grid)
{
    for (const QString& l : windowLines)
        if (l.startsWith("firstshown " + grid + " "))
            return l.mid(QString("firstshown " + grid + " ").size()).split('|');
    return {};
}

QString PrintE2EActive(const QStringList& lines)
{
    for (const QString& l : lines)
        if (l.startsWith("activewindow "))
            return l.mid(13);
    return {};
}

// The previewed page's texts by line (the drawn text's top), top first.
QList<QStringList> PrintE2EPage(const QStringList& lines)
{
    static const QRegularExpression text("^pagetext (-?\\d+) (-?\\d+) (.*)$");
    QMap<int, QStringList> page;
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = text.match(l); m.hasMatch())
            page[m.captured(2).toInt()] << m.captured(3);
    return page.values();
}

// Texts of the page that no window shows: a number with float noise or
// more decimals than a price has, a data feed's ident.
QStringList PrintE2ERaw(const QList<QStringList>& page)
{
    static const QRegularExpression raw("^-?\\d+\\.\\d{5,}$|\\{[0-9A-F]{8}-[0-9A-F]{4}-");
    QStringList found;
    for (const QStringList& line : page)
        for (const QString& t : line)
            if (raw.match(t).hasMatch())
                found << t;
    return found;
}

class TPrintE2E {
public:
    TPrintE2E(TLiveProgramRun& run, TXInput& input) : Run(run), Input(input) {}

    bool Pick(const QString& title, const QStringList& path) { return E2EPickMenu(Input, Run.Shot, title, path); }
    bool Click(const QString& kind, const QString& name) { return E2EClickPlaced(Run, Input, kind, name); }
    QString Lines() const { return Run.Lines.join(" | "); }

    // File > Preview...: the page of the active window, once it is drawn
    // with at least lines lines.
    bool Preview(int lines, QList<QStringList>& page)
    {
        Run.Settle();
        if (!Pick("&File", {"Preview..."}))
            return false;
        return Run.WaitFor([&](const QStringList& l) {
            page = PrintE2EPage(l);
            return page.size() >= lines;
        });
    }
    // The previewed page as the screen shows it now.
    QImage PageShown()
    {
        if (!Run.Picture())
            return {};
        const QRect page = MainWindowE2EPlace(Run.Lines, "previewpage ");
        return page.isEmpty() ? QImage() : QImage(Run.Shot).copy(page).convertToFormat(QImage::Format_RGB32);
    }
    // Every page of the preview in turn, Next clicked while it is on.
    bool AllPages(QList<QList<QStringList>>& pages)
    {
        pages = {PrintE2EPage(Run.Lines)};
        for (int n = 2; HasLineStartingWith(Run.Lines, "tool Preview Next on "); ++n) {
            const QString shown = QString("previewpage %1 ").arg(n);
            if (!Click("tool", "Preview Next on") ||
                !Run.WaitFor([&](const QStringList& l) { return HasLineStartingWith(l, shown); }))
                return false;
            Run.Settle();
            pages << PrintE2EPage(Run.Lines);
        }
        return true;
    }
    bool ClosePreview()
    {
        return Click("tool", "Preview Close on") &&
               Run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "pagetext "); });
    }
    // The window becomes the active one through Window > Window List.
    bool Activate(const QString& windowClass, const QString& title)
    {
        const QString active = windowClass + " " + title;
        const auto done = [&](const QStringList& l) {
            return PrintE2EActive(l).startsWith(active) && !HasLineStartingWith(l, "popup");
        };
        Run.Settle();
        for (int attempt = 0; attempt < 3 && !done(Run.Lines); ++attempt) {
            if (attempt > 0)
                E2ERetry(("Window > Window List > " + title).toStdString());
            if (Pick("&Window", {"Window List", title}) && Run.WaitFor(done, E2ERetryMs))
                break;
            Input.Key(0xFF1B); // a menu left open
            Input.Key(0xFF1B);
        }
        return done(Run.Lines);
    }

    // Types a number into a dialog's box as a user does: a click into it,
    // all of it selected, the number, Tab; again while keys are lost.
    bool Type(const QString& control, const QString& number)
    {
        QRect r;
        if (!Run.WaitFor([&](const QStringList& l) {
                r = PlaceOf(l, "control", control);
                return !r.isNull();
            }))
            return false;
        const QPoint at(r.left() + r.width() / 3, r.center().y()); // clear of a spin box's buttons
        const QString shows = "edittext " + control + " ";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(("typing into " + control).toStdString());
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Chord(Control, 'a');
            for (QChar c : number)
                Input.Key(c.unicode());
            Input.Key(Tab);
            if (Run.WaitFor(
                    [&](const QStringList& l) {
                        for (const QString& line : l)
                            if (line.startsWith(shows))
                                return line.mid(shows.size()).remove(',').startsWith(number);
                        return false;
                    },
                    E2ERetryMs))
                return true;
        }
        return false;
    }
    // An entry of the portfolio window's context menu, opened by the menu
    // key in the window.
    bool PortfolioMenu(const QString& entry)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(("the portfolio's menu entry " + entry).toStdString());
            QRect window;
            for (const QString& line : PrintE2EWindow(Run.Lines, "TPortfolioForm", ""))
                if (line.startsWith("windowat ")) {
                    const QStringList f = line.split(' ');
                    window = QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
                }
            const QPoint at = window.center();
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Key(Menu);
            if (Run.WaitFor([&](const QStringList& l) { return HasLineStartingWith(l, "popupitem " + entry + " "); },
                            E2ERetryMs))
                return Click("popupitem", entry);
            Input.Key(Escape);
            Run.Settle();
        }
        return false;
    }

    static constexpr unsigned long Control = 0xFFE3, Tab = 0xFF09, Menu = 0xFF67, Escape = 0xFF1B;
    TLiveProgramRun& Run;
    TXInput& Input;
};

// Every text the page prints on a grid row is one the grid shows in that
// row; at least minimum of them are there.
void ExpectRowAsShown(const QStringList& printed, const QStringList& shown, int minimum, const char* what)
{
    int matched = 0;
    for (const QString& t : printed) {
        EXPECT_TRUE(shown.contains(t)) << what << ": \"" << t.toStdString() << "\" is not shown in the row "
                                       << shown.join('|').toStdString();
        matched += shown.contains(t) ? 1 : 0;
    }
    EXPECT_GE(matched, minimum) << what << ": " << printed.join('|').toStdString() << " against "
                                << shown.join('|').toStdString();
}

} // namespace

TEST(EndToEnd, PrintE2EPreviewShowsTheActiveWindowsPageAsTheWindowShowsIt)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-print");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ALPH")) << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    TPrintE2E e2e(run, input);

    // A market scanner made through the lookup while the quotes grid had the
    // keyboard: File > Preview... previews the scanner and leaves it active.
    QRect quotes;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        for (const QString& line : PrintE2EWindow(l, "TTabSheetForm", "Quotes"))
            if (line.startsWith("windowat ")) {
                const QStringList f = line.split(' ');
                quotes = QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
            }
        return !quotes.isNull();
    })) << e2e.Lines().toStdString();
    input.Click(quotes.x() + quotes.width() / 3, quotes.bottom() - 50);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return PrintE2EActive(l) == "TTabSheetForm Quotes"; }))
        << PrintE2EActive(run.Lines).toStdString();
    run.Settle();
    ASSERT_TRUE(e2e.Pick("&File", {"New Market Scanner"}) && run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(l, "dialog Lookup");
    })) << e2e.Lines().toStdString();
    ASSERT_TRUE(E2ELookupSymbol(run, input, "BRVO", [](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ");
    })) << e2e.Lines().toStdString();
    // The keyboard back to the main window, as a window manager gives it.
    ASSERT_TRUE(MainWindowE2EFocusAt(x.Display, 500, 10));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return PrintE2EActive(l) == "TTabSheetForm Market Scanner" &&
               !PrintE2EFirstShown(PrintE2EWindow(l, "TTabSheetForm", "Market Scanner"), "TreeList").isEmpty();
    })) << e2e.Lines().toStdString();
    QList<QStringList> page;
    ASSERT_TRUE(e2e.Preview(3, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_scanner_preview.png");
    EXPECT_EQ(PrintE2EActive(run.Lines), "TTabSheetForm Market Scanner") << "the preview activated another window";
    page = PrintE2EPage(run.Lines);
    ASSERT_GE(page.size(), 3);
    EXPECT_TRUE(page[0].join('|').startsWith("Market Scanner - ")) << "what the page shows first";
    ExpectRowAsShown(page[2],
                     PrintE2EFirstShown(PrintE2EWindow(run.Lines, "TTabSheetForm", "Market Scanner"), "TreeList"), 2,
                     "the scanner's row");
    EXPECT_TRUE(PrintE2ERaw(page).isEmpty()) << "raw values printed: " << PrintE2ERaw(page).join('|').toStdString();
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // The quotes page: each row printed as the grid shows it, prices in
    // their format, the feed by its name, a missing quote by its word.
    ASSERT_TRUE(e2e.Activate("TTabSheetForm", "Quotes")) << e2e.Lines().toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        const QStringList shown = PrintE2EFirstShown(PrintE2EWindow(l, "TTabSheetForm", "Quotes"), "TreeList");
        return std::count_if(shown.begin(), shown.end(), [](const QString& t) { return !t.isEmpty(); }) >= 4;
    })) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Preview(4, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_quotes_preview.png");
    page = PrintE2EPage(run.Lines);
    const QStringList quotesRow = PrintE2EFirstShown(PrintE2EWindow(run.Lines, "TTabSheetForm", "Quotes"), "TreeList");
    ASSERT_GE(page.size(), 4);
    EXPECT_TRUE(page[0].join('|').startsWith("Quotes - ")) << "what the page shows first";
    ExpectRowAsShown(page[2], quotesRow, 4, "the quotes' first row");
    EXPECT_TRUE(PrintE2ERaw(page).isEmpty()) << "raw values printed: " << PrintE2ERaw(page).join('|').toStdString();
    // The preview is one still page while the quotes under it take ticks.
    const QImage still = e2e.PageShown();
    ASSERT_FALSE(still.isNull()) << e2e.Lines().toStdString();
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return PrintE2EFirstShown(PrintE2EWindow(l, "TTabSheetForm", "Quotes"), "TreeList") != quotesRow;
        },
        E2EStartMs))
        << "no tick reached the quotes";
    EXPECT_EQ(e2e.PageShown(), still) << "the preview changed with the window under it";
    // Every column the grid shows is printed: the ones past the paper's
    // width on the pages across.
    QList<QList<QStringList>> pages;
    ASSERT_TRUE(e2e.AllPages(pages)) << e2e.Lines().toStdString();
    KeepShot(run, "e2e_print_quotes_preview_last.png");
    EXPECT_GT(pages.size(), 1) << "the grid is wider than the paper";
    for (const char* caption : {"Last", "Vol", "Prv Close", "OpenInt", "Exch"})
        EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [&](const QList<QStringList>& p) {
            return p.size() > 1 && p[1].contains(caption);
        })) << caption;
    for (const QList<QStringList>& p : pages)
        EXPECT_TRUE(!p.isEmpty() && p[0].join('|').startsWith("Quotes - ")) << "every page names the window";
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // The option chain of the quotes' selection: the Call and Put bands
    // over the column captions, the rows as shown.
    ASSERT_TRUE(e2e.Activate("TTabSheetForm", "Quotes")) << e2e.Lines().toStdString();
    QPoint first;
    for (const QString& line : PrintE2EWindow(run.Lines, "TTabSheetForm", "Quotes"))
        if (line.startsWith("cell TreeList "))
            first = QPoint(line.section(' ', 2, 2).toInt(), line.section(' ', 3, 3).toInt());
    ASSERT_FALSE(first.isNull()) << e2e.Lines().toStdString();
    input.Click(first.x(), first.y());
    run.Settle();
    ASSERT_TRUE(e2e.Pick("&Edit", {"Create", "Option Chain"})) << e2e.Lines().toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return PrintE2EActive(l).startsWith("TOptionChainForm ") &&
               !PrintE2EFirstShown(PrintE2EWindow(l, "TOptionChainForm", ""), "grdMain").isEmpty();
    })) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Preview(4, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_option_chain_preview.png");
    page = PrintE2EPage(run.Lines);
    ASSERT_GE(page.size(), 4);
    EXPECT_TRUE(page[0].join('|').startsWith("Option Chain - (")) << "the underlying first";
    EXPECT_TRUE(page[1].join('|').startsWith("Call|")) << "the bands next";
    ExpectRowAsShown(page[3], PrintE2EFirstShown(PrintE2EWindow(run.Lines, "TOptionChainForm", ""), "grdMain"), 1,
                     "the chain's first row");
    EXPECT_TRUE(PrintE2ERaw(page).isEmpty()) << "raw values printed: " << PrintE2ERaw(page).join('|').toStdString();
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // A chart on a white background: its caption and axes print as shown,
    // nothing white on the white paper.
    const QString chart = "ORVA|2|0";
    ASSERT_TRUE(e2e.Activate("TfrmChart", "Orvala Industries-Daily")) << e2e.Lines().toStdString();
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, chart, "Format Chart Window...", [](const QStringList& l) {
        return ShowsDialog(l, "Chart Window Properties");
    })) << e2e.Lines().toStdString();
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tab Background "));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control cmbBackground "); }));
    const QRect combo = MainWindowE2EPlace(run.Lines, "control cmbBackground ");
    input.Click(combo.right() - 5, combo.center().y());
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "palettecell White "); }))
        << e2e.Lines().toStdString();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "palettecell White "));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "palettecell "); }));
    run.Settle();
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && std::any_of(l.begin(), l.end(), [&](const QString& line) {
            return line.startsWith("chartcolor ") && line.endsWith("|" + chart + " ffffff");
        });
    })) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_white_chart.png");
    ASSERT_TRUE(e2e.Preview(1, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_white_chart_preview.png");
    // The caption's line leads the page: the symbol, the last bar's date
    // and its close, none of them white.
    page = PrintE2EPage(run.Lines);
    ASSERT_FALSE(page.isEmpty());
    const QStringList caption = page[0];
    const QStringList white = run.Lines.filter("pagewhitetext ").replaceInStrings("pagewhitetext ", "");
    static const QRegularExpression date("^ \\d{1,2} \\w{3} \\d{4}$");
    EXPECT_TRUE(caption.value(0).startsWith("ORVA")) << caption.join('|').toStdString();
    EXPECT_EQ(caption.filter(date).size(), 1) << caption.join('|').toStdString();
    EXPECT_EQ(caption.filter(QRegularExpression("^ C=")).size(), 1) << caption.join('|').toStdString();
    for (const QString& piece : caption)
        EXPECT_FALSE(white.contains(piece)) << "\"" << piece.toStdString() << "\" white on the white paper";
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // Market depth prints its book as it shows it, under its title with the
    // symbol and the Bid and Ask bands.
    const QString depth = "(BRVO) BRVO Synthetic Corp.";
    ASSERT_TRUE(e2e.Activate("TMarketBookForm", depth)) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Preview(4, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_depth_preview.png");
    page = PrintE2EPage(run.Lines);
    ASSERT_GE(page.size(), 4);
    EXPECT_EQ(page[0].join('|').toStdString(), "Level II  - " + depth.toStdString());
    EXPECT_EQ(page[1].join('|').toStdString(), "Bid|Ask");
    ExpectRowAsShown(page[3], PrintE2EFirstShown(PrintE2EWindow(run.Lines, "TMarketBookForm", depth), "TreeList"), 3,
                     "the book's first level");
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // Times and sales: its page names the symbol whose trades it lists.
    QRect sales;
    for (const QString& line : PrintE2EWindow(run.Lines, "TTimeSaleForm", ""))
        if (line.startsWith("windowat ")) {
            const QStringList f = line.split(' ');
            sales = QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
        }
    ASSERT_FALSE(sales.isNull()) << e2e.Lines().toStdString();
    // Its lower right corner, clear of the windows made since over its middle.
    const QPoint inSales = sales.bottomRight() - QPoint(20, 40);
    for (int attempt = 0; attempt < 3 && !PrintE2EActive(run.Lines).startsWith("TTimeSaleForm "); ++attempt) {
        MainWindowE2EFocusAt(x.Display, inSales.x(), inSales.y());
        input.Click(inSales.x(), inSales.y());
        run.WaitFor([](const QStringList& l) { return PrintE2EActive(l).startsWith("TTimeSaleForm "); }, E2ERetryMs);
    }
    ASSERT_TRUE(PrintE2EActive(run.Lines).startsWith("TTimeSaleForm ")) << e2e.Lines().toStdString();
    const QString salesTitle = PrintE2EActive(run.Lines).mid(QString("TTimeSaleForm ").size());
    ASSERT_TRUE(e2e.Preview(3, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_times_sales_preview.png");
    page = PrintE2EPage(run.Lines);
    ASSERT_GE(page.size(), 3);
    EXPECT_EQ(page[0].join('|'), salesTitle) << "the symbol first";
    EXPECT_TRUE(salesTitle.contains("(CHRL)")) << salesTitle.toStdString();
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // The headlines: the window's caption and the columns' captions over
    // the rows of headline and time.
    ASSERT_TRUE(e2e.Pick("&News", {"HeadLines"})) << e2e.Lines().toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return PrintE2EActive(l).startsWith("THeadLineForm ") && HasLineStartingWith(l, "tool Preview... on ");
    })) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Preview(3, page)) << e2e.Lines().toStdString();
    run.Settle();
    KeepShot(run, "e2e_print_headlines_preview.png");
    page = PrintE2EPage(run.Lines);
    ASSERT_GE(page.size(), 3);
    EXPECT_EQ(page[0].join('|').toStdString(), "HeadLines News");
    EXPECT_EQ(page[1].join('|').toStdString(), "Headline|Time");
    EXPECT_EQ(page[2].size(), 2) << "a headline and its time";
    ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();

    // The alert list and the Tracking Center offer their pages too.
    for (const auto& [menu, path, windowClass] :
         {std::tuple{"&Tools", QStringList{"Alerts"}, "TAlert2Form"},
          std::tuple{"&File", QStringList{"New Order Book"}, "TOrderBookForm"}}) {
        SCOPED_TRACE(windowClass);
        ASSERT_TRUE(e2e.Pick(menu, path)) << e2e.Lines().toStdString();
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
            return PrintE2EActive(l).startsWith(QString(windowClass) + " ") &&
                   HasLineStartingWith(l, "tool Preview... on ");
        })) << e2e.Lines().toStdString();
        run.Settle();
        ASSERT_TRUE(e2e.Pick("&File", {"Preview..."}));
        EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "tool Preview Close on "); }))
            << e2e.Lines().toStdString();
        ASSERT_TRUE(e2e.Click("tool", "Preview Close on"));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "tool Preview... on "); }));
    }
    EXPECT_TRUE(run.Stop(input));
}

// A portfolio prints the page it shows: the transactions, or the positions
// under their bands.
TEST(EndToEnd, PrintE2EAPortfolioPrintsThePageItShows)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-print-portfolio");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ALPH")) << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    TPrintE2E e2e(run, input);
    ASSERT_TRUE(e2e.Pick("&File", {"New Portfolio"}) && run.WaitFor([](const QStringList& l) {
        return ShowsDialog(l, "Add Cash");
    })) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Type("QvSpinEdit1", "100000") && e2e.Click("control", "btnOk")) << e2e.Lines().toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("pane pnlCash 100000"); }))
        << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.PortfolioMenu("Open Position...") && run.WaitFor([](const QStringList& l) {
        return ShowsDialog(l, "Open Position");
    })) << e2e.Lines().toStdString();
    run.Settle();
    ASSERT_TRUE(e2e.Click("control", "btnLookup"));
    ASSERT_TRUE(E2ELookupSymbol(run, input, "ALPH", [](const QStringList& l) { return !ShowsDialog(l, "Lookup"); }))
        << e2e.Lines().toStdString();
    run.Settle();
    ASSERT_TRUE(e2e.Type("speQuantity", "100") && e2e.Type("spePrice", "180")) << e2e.Lines().toStdString();
    ASSERT_TRUE(e2e.Click("control", "Button1"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return !ShowsDialog(l, "Open Position") && HasLineStartingWith(l, "pane pnlCash ") &&
               !l.contains("pane pnlCash 100000");
    })) << e2e.Lines().toStdString();

    const struct {
        const char* Tab;
        const char* Holds; // a caption or band of that page's grid alone
        const char* Lacks;
    } pages[] = {{"Transactions", "Total", "Medium Price"}, {"Active Positions", "Common", "Total"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Tab);
        ASSERT_TRUE(e2e.Click("windowtab", p.Tab)) << e2e.Lines().toStdString();
        QList<QStringList> page;
        ASSERT_TRUE(e2e.Preview(2, page)) << e2e.Lines().toStdString();
        run.Settle();
        KeepShot(run, p.Tab[0] == 'T' ? "e2e_print_portfolio_transactions.png" : "e2e_print_portfolio_positions.png");
        page = PrintE2EPage(run.Lines);
        const QString all = [&] {
            QStringList lines;
            for (const QStringList& line : page)
                lines << line.join('|');
            return lines.join(" / ");
        }();
        EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const QStringList& l) { return l.contains(p.Holds); }))
            << all.toStdString();
        EXPECT_FALSE(std::any_of(page.begin(), page.end(), [&](const QStringList& l) { return l.contains(p.Lacks); }))
            << all.toStdString();
        ASSERT_TRUE(e2e.ClosePreview()) << e2e.Lines().toStdString();
    }
    EXPECT_TRUE(run.Stop(input));
}

#endif
