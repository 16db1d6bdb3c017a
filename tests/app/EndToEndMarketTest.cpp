// The market windows under X, started as `make run` starts the program: the
// properties of a quotes page and of a depth window through Format Selected
// Object..., a depth window that switches symbols and shows only the new
// symbol's trades, future and symbol chains from the New gallery with the
// future contracts' prices, the data server's news, a times and sales row
// copied as shown, the leaders window's preview with its symbols, and the
// hint of a symbol pool's bar under the mouse. The pictures are kept in the
// build folder to be looked at.
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/EndToEnd.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

constexpr unsigned long Escape = 0xFF1B, Control = 0xFFE3, Tab = 0xFF09, BackSpace = 0xFF08, Menu = 0xFF67,
                        Down = 0xFF54;

// The screen point of a grid's first row in the first window of a class;
// null when not listed.
QPoint MarketE2ECell(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " ");
        if (inside && l.startsWith("cell " + grid + " ")) {
            const QStringList f = l.split(' ');
            return {f.value(2).toInt(), f.value(3).toInt()};
        }
    }
    return {};
}

// Where the first window of a class is on the screen; null when not listed.
QRect MarketE2EWindowAt(const QStringList& lines, const QString& windowClass)
{
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " ");
        if (inside && l.startsWith("windowat ")) {
            const QStringList f = l.split(' ');
            return QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
        }
    }
    return {};
}

// The first number a dialog's edit box shows ("50 of 100" shows 50); -1
// when none.
double MarketE2EEditNumber(const QStringList& lines, const QString& control)
{
    static const QRegularExpression number("[0-9][0-9,]*(\\.[0-9]+)?");
    for (const QString& l : lines)
        if (l.startsWith("edittext " + control + " ")) {
            const QRegularExpressionMatch m = number.match(l.mid(10 + control.size()));
            return m.hasMatch() ? m.captured(0).remove(',').toDouble() : -1;
        }
    return -1;
}

// The cash a portfolio window's status bar shows; empty when none.
QString MarketE2ECash(const QStringList& lines)
{
    for (const QString& l : lines)
        if (l.startsWith("pane pnlCash "))
            return l.mid(13);
    return {};
}

// The report's line of the first depth window: its symbol and the price
// range of its trades pane.
struct TDepthTrades {
    QString Ident;
    int Rows = -1;
    double Low = 0, High = 0;
};

TDepthTrades MarketE2EDepth(const QStringList& lines)
{
    static const QRegularExpression line("^depthtrades (\\S*) rows (\\d+) low (\\S+) high (\\S+)$");
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
            return {m.captured(1), m.captured(2).toInt(), m.captured(3).toDouble(), m.captured(4).toDouble()};
    return {};
}

// The rest of each line that starts with prefix in the windows of a class,
// in window order.
QStringList MarketE2EWindowsSay(const QStringList& lines, const QString& windowClass, const QString& prefix)
{
    QStringList said;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " ");
        if (inside && l.startsWith(prefix))
            said << l.mid(prefix.size());
    }
    return said;
}

// The rows of the grids of a name in the windows of a class, in window order.
QList<int> MarketE2ERows(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    QList<int> rows;
    for (const QString& rest : MarketE2EWindowsSay(lines, windowClass, "grid " + grid + " rows "))
        rows << rest.section(' ', 0, 0).toInt();
    return rows;
}

// The "firstrow" lines of a grid in every window of a class, split at "|".
QList<QStringList> MarketE2EFirstRows(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    QList<QStringList> rows;
    for (const QString& rest : MarketE2EWindowsSay(lines, windowClass, "firstrow " + grid + " "))
        rows << rest.split('|');
    return rows;
}

// A number as a cell shows it; false for any other text.
bool MarketE2ENumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// The texts a previewed page shows, by their line on the page (the drawn
// text's top), top first.
QMap<int, QStringList> MarketE2EPageLines(const QStringList& lines)
{
    static const QRegularExpression text("^pagetext (-?\\d+) (-?\\d+) (.*)$");
    QMap<int, QStringList> page;
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = text.match(l); m.hasMatch())
            page[m.captured(2).toInt()] << m.captured(3);
    return page;
}

// Moves the mouse from a point to another a few pixels a step, as a user's
// hand does; at ends where it was moved to.
void MarketE2EMoveMouse(TXInput& input, QPoint& at, QPoint to)
{
    const int steps = std::max(1, std::max(std::abs(to.x() - at.x()), std::abs(to.y() - at.y())) / 4);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = at + (to - at) * i / steps;
        input.Move(p.x(), p.y());
        E2EPause(5);
    }
    at = to;
}

// The report's lines of the window of a class and title, after its own line.
QStringList MarketE2ETitledWindow(const QStringList& lines, const QString& windowClass, const QString& title)
{
    QStringList said;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l == "window " + windowClass + " " + title;
        else if (inside)
            said << l;
    }
    return said;
}

// The title of the chain window of symbol: the lookup may pick one of the
// symbol's listings (DLTA or DLTA.A), whose chain is titled by it.
QString MarketE2EChainTitle(const QStringList& lines, const QString& symbol, const QString& kind)
{
    const QRegularExpression title("^window TTabSheetForm (" + QRegularExpression::escape(symbol) + "(\\.\\w+)? " +
                                   QRegularExpression::escape(kind) + ")$");
    for (const QString& l : lines)
        if (const QRegularExpressionMatch m = title.match(l); m.hasMatch())
            return m.captured(1);
    return symbol + " " + kind;
}

// A new quotes page shows its first column, the Description: its first
// row's first cell lies within the window.
bool MarketE2EShowsFirstColumn(const QStringList& window)
{
    QRect frame;
    QPoint cell;
    for (const QString& l : window) {
        const QStringList f = l.split(' ');
        if (l.startsWith("windowat "))
            frame = QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
        else if (l.startsWith("cell TreeList "))
            cell = QPoint(f.value(2).toInt(), f.value(3).toInt());
    }
    return !frame.isEmpty() && !cell.isNull() && frame.contains(cell);
}

class TMarketE2E {
public:
    TMarketE2E(TLiveProgramRun& run, TXInput& input) : Run(run), Input(input) {}

    // Clicks what the report places (waiting for it to be listed).
    bool Click(const QString& kind, const QString& name) { return E2EClickPlaced(Run, Input, kind, name); }
    // A click at the point makes its window the active one, then a dialog
    // comes up from the menu; its picture is kept; Escape closes it.
    bool DialogFromMenu(const QPoint& activate, const QString& menu, const QStringList& path, const char* picture)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(("the dialog of " + menu + " > " + path.join(" > ")).toStdString());
            Input.Click(activate.x(), activate.y());
            Run.Settle();
            if (E2EPickMenu(Input, Run.Shot, menu, path) &&
                Run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog "); }, E2ERetryMs)) {
                Run.Settle();
                KeepShot(Run, picture);
                Input.Key(Escape);
                return Run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); });
            }
            Input.Key(Escape);
            Run.Settle();
        }
        return false;
    }
    // Types the ident into the active-symbol box and replaces the active
    // window's symbol with it.
    bool ReplaceSymbol(const QString& ident)
    {
        const QRect box = MainWindowE2EPlace(Run.Lines, "box cbxActiveSymbol");
        if (box.isEmpty())
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry("typing into the active symbol box");
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), box.center().x(), box.center().y());
            Run.Settle();
            MainWindowE2EClick(Input, box);
            Run.Settle();
            for (int i = 0; i < 8; ++i)
                Input.Key(BackSpace);
            for (QChar c : ident.toLower())
                Input.Key(c.unicode());
            if (Run.WaitFor([&](const QStringList& l) { return l.contains("boxtext " + ident.toLower() + " focused"); },
                            E2ERetryMs)) {
                Input.Key(TXInput::Return);
                return true;
            }
        }
        return false;
    }
    // The New gallery's kind on its Additional page, then the lookup finds
    // the ident on the data server.
    bool FromGallery(const QString& kind, const QString& ident)
    {
        if (!Click("tool", "New... on") || !Run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "New"); }))
            return false;
        Run.Settle();
        bool paged = false;
        for (int attempt = 0; attempt < 3 && !paged; ++attempt) {
            if (attempt > 0)
                E2ERetry("the New gallery's next page");
            Input.Chord(Control, Tab);
            paged =
                Run.WaitFor([&](const QStringList& l) { return !PlaceOf(l, "item", "lstAdditional " + kind).isNull(); },
                            E2ERetryMs);
        }
        if (!paged || !Click("item", "lstAdditional " + kind) || !Click("control", "btnOk"))
            return false;
        return Lookup(ident, [](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); });
    }
    // The lookup dialog finds the ident on the data server and is closed
    // with OK until closed holds.
    bool Lookup(const QString& ident, const std::function<bool(const QStringList&)>& closed)
    {
        return E2ELookupSymbol(Run, Input, ident, closed);
    }
    // Types text into a dialog's control as a user does: a click into it,
    // all of it selected, the text, Tab to leave it.
    bool Type(const QString& control, const QString& text)
    {
        QRect r;
        if (!Run.WaitFor(
                [&](const QStringList& l) {
                    r = PlaceOf(l, "control", control);
                    return !r.isNull();
                },
                E2EStepMs))
            return false;
        // The left part: a spin box has its buttons on the right.
        const QPoint at(r.left() + r.width() / 3, r.center().y());
        // Keys may be lost while the dialog becomes the active window: typed
        // again until the box shows the number.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(("typing into " + control).toStdString());
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Chord(Control, 'a');
            for (QChar c : text)
                Input.Key(c.unicode());
            Input.Key(Tab);
            if (Run.WaitFor([&](const QStringList& l) { return MarketE2EEditNumber(l, control) == text.toDouble(); },
                            E2ERetryMs))
                return true;
        }
        return false;
    }
    // The portfolio's grid gets a click, the menu key opens its context
    // menu, and the entry is picked.
    bool PortfolioMenu(const QString& entry)
    {
        const QString item = "popupitem " + entry + " ";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(("the portfolio's menu entry " + entry).toStdString());
            QPoint at = MarketE2ECell(Run.Lines, "TPortfolioForm", "trvPosition");
            if (at.isNull()) {
                const QRect window = MarketE2EWindowAt(Run.Lines, "TPortfolioForm");
                at = window.center();
            }
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Key(Menu);
            if (Run.WaitFor([&](const QStringList& l) { return HasLineStartingWith(l, item); }, E2ERetryMs))
                return Click("popupitem", entry);
            Input.Key(Escape);
            Run.Settle();
        }
        return false;
    }

    TLiveProgramRun& Run;
    TXInput& Input;
};

TEST(EndToEnd, MarketE2EPropertiesDepthSwitchChainsAndNews)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-market");
    TLiveProgramRun run(x, home.Path());
    TMarketE2E e2e(run, input);
    // The first workspace: quotes of ten symbols, a depth window of BRVO
    // with its trades.
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 &&
                   !MarketE2ECell(l, "TTabSheetForm", "TreeList").isNull() &&
                   !MarketE2ECell(l, "TMarketBookForm", "TreeList").isNull() && MarketE2EDepth(l).Rows >= 3;
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    run.Settle();

    // Format Selected Object... on the quotes page and on the depth window.
    const QPoint quote = MarketE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    EXPECT_TRUE(e2e.DialogFromMenu(quote, "&Format", {"Format Selected Object..."}, "e2e_market_quotes_properties.png"))
        << run.Lines.join(" | ").toStdString();
    const QPoint level = MarketE2ECell(run.Lines, "TMarketBookForm", "TreeList");
    EXPECT_TRUE(e2e.DialogFromMenu(level, "&Format", {"Format Selected Object..."}, "e2e_market_depth_properties.png"))
        << run.Lines.join(" | ").toStdString();

    // The depth window switched to another symbol shows only its trades: a
    // price range apart from the old one's.
    const TDepthTrades before = MarketE2EDepth(run.Lines);
    ASSERT_EQ(before.Ident, "BRVO");
    input.Click(level.x(), level.y());
    run.Settle();
    ASSERT_TRUE(e2e.ReplaceSymbol("KILO")) << run.Lines.join(" | ").toStdString();
    TDepthTrades after;
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        after = MarketE2EDepth(l);
        return after.Ident == "KILO" && after.Rows >= 3;
    })) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(after.Low > before.High || after.High < before.Low)
        << "BRVO " << before.Low << ".." << before.High << ", KILO " << after.Low << ".." << after.High;
    run.Settle();
    KeepShot(run, "e2e_market_depth_switched.png");

    // News > HeadLines: the data server `make run` started sends news.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&News", {"HeadLines"})) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return HasLineStartingWith(l, "window THeadLineForm") &&
                   !MarketE2ERows(l, "THeadLineForm", "trvHeadLine").isEmpty() &&
                   MarketE2ERows(l, "THeadLineForm", "trvHeadLine")[0] >= 1;
        },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_market_news.png");

    // A future chain and a symbol chain from File > New: quotes windows of
    // the chains the data server answers (four contracts, three markets).
    const int sheets = MarketE2ERows(run.Lines, "TTabSheetForm", "TreeList").size();
    ASSERT_TRUE(e2e.FromGallery("Future Chain", "DLTA")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(e2e.FromGallery("Symbol Chain", "ECHO")) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        const QList<int> rows = MarketE2ERows(l, "TTabSheetForm", "TreeList");
        return rows.size() == sheets + 2 && rows.contains(4) && rows.contains(3);
    })) << run.Lines.join(" | ").toStdString();
    // The future contracts the data server names get its prices: a chain's
    // row shows a last price instead of waiting for ever.
    EXPECT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            for (const QStringList& row : MarketE2EFirstRows(l, "TTabSheetForm", "TreeList")) {
                double last = 0;
                if (row.value(2).startsWith("DLTA") && row.value(2).contains(" F") &&
                    MarketE2ENumber(row.value(4), last) && last > 0)
                    return true;
            }
            return false;
        },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    // Each chain window is titled by its symbol and opens at its first
    // column; the future chain keeps its contracts in expiry order (the
    // data server's F1 to F4) while their prices and volumes move.
    QStringList future, symbolChain;
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        future = MarketE2ETitledWindow(l, "TTabSheetForm", MarketE2EChainTitle(l, "DLTA", "Future Chain"));
        symbolChain = MarketE2ETitledWindow(l, "TTabSheetForm", MarketE2EChainTitle(l, "ECHO", "Symbol Chain"));
        const QStringList first = future.filter(QRegularExpression("^firstrow TreeList "));
        return !future.isEmpty() && !symbolChain.isEmpty() && first.size() == 1 &&
               first[0].mid(18).split('|').value(2).endsWith(" F1");
    })) << run.Lines.filter(QRegularExpression("^(window|firstrow|sorted) ")).join(" | ").toStdString();
    EXPECT_TRUE(future.filter(QRegularExpression("^sorted ")).isEmpty()) << future.join(" | ").toStdString();
    EXPECT_TRUE(MarketE2EShowsFirstColumn(future)) << future.join(" | ").toStdString();
    EXPECT_TRUE(MarketE2EShowsFirstColumn(symbolChain)) << symbolChain.join(" | ").toStdString();
    KeepShot(run, "e2e_market_chains_opened.png");
    EXPECT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Tile Horizontally"}));
    run.Settle();
    KeepShot(run, "e2e_market_chains.png");
    for (int round = 0; round < 3; ++round) {
        run.Settle();
        const QStringList first =
            MarketE2ETitledWindow(run.Lines, "TTabSheetForm", MarketE2EChainTitle(run.Lines, "DLTA", "Future Chain"))
                .filter(QRegularExpression("^firstrow TreeList "));
        ASSERT_EQ(first.size(), 1);
        EXPECT_TRUE(first[0].mid(18).split('|').value(2).endsWith(" F1"))
            << "the nearest contract first: " << first[0].toStdString();
    }

    // A row of the first workspace's times and sales copied: its prices as
    // the list shows them (in the symbol's two decimals), not as the feed
    // sends them (in single precision, 88.849998).
    run.WaitFor([](const QStringList&) { return true; }); // the report as the windows stand now
    const QRect trades = MarketE2EWindowAt(run.Lines, "TTimeSaleForm");
    ASSERT_FALSE(trades.isNull()) << run.Lines.join(" | ").toStdString();
    QString copied;
    QStringList raw;
    for (int attempt = 0; attempt < 3 && copied.isEmpty(); ++attempt) {
        if (attempt > 0)
            E2ERetry("copying a row of times and sales");
        // The first click makes the window the active one, the second picks the row.
        for (int click = 0; click < 2; ++click) {
            MainWindowE2EFocusAt(run.Run.processEnvironment().value("DISPLAY"), trades.center().x(),
                                 trades.center().y());
            input.Click(trades.center().x(), trades.center().y());
            run.Settle();
        }
        input.Chord(Control, 'c');
        run.WaitFor(
            [&](const QStringList& l) {
                for (const QString& line : l)
                    if (line.startsWith("clipboard "))
                        copied = line.mid(10);
                for (const QString& line : WindowLines(l, "TTimeSaleForm"))
                    if (line.startsWith("currentrow TreeList "))
                        raw = line.mid(20).split('|');
                return !copied.isEmpty();
            },
            E2ERetryMs);
    }
    KeepShot(run, "e2e_market_trades_copied.png");
    int prices = 0;
    for (const QString& field : copied.split(';', Qt::SkipEmptyParts)) {
        double v = 0;
        if (!field.contains('.') || !MarketE2ENumber(field, v))
            continue;
        ++prices;
        EXPECT_EQ(field.section('.', 1).size(), 2) << copied.toStdString();
        EXPECT_TRUE(std::any_of(raw.begin(), raw.end(),
                                [&](const QString& cell) {
                                    double r = 0;
                                    return MarketE2ENumber(cell, r) && std::abs(r - v) < 0.005;
                                }))
            << field.toStdString() << " is no price of the copied row " << raw.join('|').toStdString();
    }
    EXPECT_GT(prices, 0) << "copied: " << copied.toStdString() << "\n" << run.Lines.join(" | ").toStdString();

    // The leaders window previewed: its page holds every row, the symbols
    // under their categories, not the categories alone.
    ASSERT_TRUE(e2e.Click("tool", "New... on") && run.WaitFor([](const QStringList& l) {
        return ShowsDialog(l, "New");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    bool paged = false;
    for (int attempt = 0; attempt < 3 && !paged; ++attempt) {
        if (attempt > 0)
            E2ERetry("the New gallery's next page");
        input.Chord(Control, Tab);
        paged = run.WaitFor([](const QStringList& l) { return !PlaceOf(l, "item", "lstAdditional Leaders").isNull(); },
                            E2ERetryMs);
    }
    ASSERT_TRUE(paged && e2e.Click("item", "lstAdditional Leaders") && e2e.Click("control", "btnOk"))
        << run.Lines.join(" | ").toStdString();
    QRect ok;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        ok = PlaceOf(l, "control", "btnOk");
        return ShowsDialog(l, "Leaders Properties") && !ok.isNull();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    input.Click(ok.center().x(), ok.center().y());
    int symbols = 0;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        static const QRegularExpression subRows("^subrows TreeList (\\d+) filled (\\d+)$");
        for (const QString& line : WindowLines(l, "TGainerLoserForm"))
            if (const QRegularExpressionMatch m = subRows.match(line); m.hasMatch())
                symbols = m.captured(1).toInt();
        return symbols >= 10 && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString();
    const QString category = MarketE2EFirstRows(run.Lines, "TGainerLoserForm", "TreeList").value(0).value(0);
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Preview..."})) << run.Lines.join(" | ").toStdString();
    QMap<int, QStringList> page;
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        page = MarketE2EPageLines(l);
        return page.size() > symbols;
    })) << symbols
        << " symbols; the page: " << run.Lines.filter("pagetext ").join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const QStringList& texts) {
        return texts.contains(category);
    })) << category.toStdString();
    run.Settle();
    KeepShot(run, "e2e_market_leaders_preview.png");
    ASSERT_TRUE(e2e.Click("tool", "Preview Close on"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "pagetext "); }));

    // A symbol pool of the leaders' symbols: the mouse moved step by step
    // from one bar to the next and back, three times, shows the hint of the
    // bar under it and none between them.
    const QPoint leaders = MarketE2ECell(run.Lines, "TGainerLoserForm", "TreeList");
    MainWindowE2EFocusAt(run.Run.processEnvironment().value("DISPLAY"), leaders.x(), leaders.y());
    input.Click(leaders.x(), leaders.y());
    run.Settle();
    input.Chord(Control, 'a');
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Edit", {"Create", "Symbol Pool"}))
        << run.Lines.join(" | ").toStdString();
    QRect first, second;
    QString firstLabel, secondLabel;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        // Two neighbouring bars with a height, each named by its label.
        static const QRegularExpression bar("^poolbar (\\S+) (-?\\d+) (-?\\d+) (\\d+) (\\d+)$");
        QList<std::pair<QString, QRect>> bars;
        for (const QString& line : l)
            if (const QRegularExpressionMatch m = bar.match(line); m.hasMatch())
                bars.push_back({m.captured(1), QRect(m.captured(2).toInt(), m.captured(3).toInt(),
                                                     m.captured(4).toInt(), m.captured(5).toInt())});
        for (int i = 0; i + 1 < bars.size(); ++i)
            if (bars[i].second.height() >= 12 && bars[i + 1].second.height() >= 12) {
                std::tie(firstLabel, first) = bars[i];
                std::tie(secondLabel, second) = bars[i + 1];
                return true;
            }
        return false;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    QPoint mouse = first.center();
    const auto hint = [](const QStringList& l) {
        for (const QString& line : l)
            if (line.startsWith("hint SPCHintWindow "))
                return line.mid(19);
        return QString();
    };
    // Where the two bars are as the step starts: the value axis's labels
    // widen and narrow with the values, moving the bars a little.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int step = 0; step < 4; ++step) {
            run.WaitFor([](const QStringList&) { return true; });
            first = PlaceOf(run.Lines, "poolbar", firstLabel);
            second = PlaceOf(run.Lines, "poolbar", secondLabel);
            const QPoint between((first.right() + second.left()) / 2, (first.center().y() + second.center().y()) / 2);
            const QPoint at = step == 0 ? first.center() : step == 2 ? second.center() : between;
            const QString label = step == 0 ? firstLabel : step == 2 ? secondLabel : QString();
            MarketE2EMoveMouse(input, mouse, at);
            run.Settle();
            EXPECT_TRUE(run.WaitFor(
                [&](const QStringList& l) {
                    return label.isEmpty() ? hint(l).isEmpty() : hint(l).contains("|" + label + "|");
                },
                E2EStepMs))
                << label.toStdString() << " at " << at.x() << "," << at.y() << ": " << hint(run.Lines).toStdString()
                << "\n"
                << run.Lines.filter("poolbar ").join(" | ").toStdString();
            if (round == 0 && step == 2)
                KeepShot(run, "e2e_market_pool_hint.png");
        }
    }
}

// A trader's portfolio through its dialogs: 100,000 cash, buy 100 ALPH at
// 180 and sell 50 at 185, short 100 KILO at 140 and cover at 138, each with
// a commission of 10, leaves 91,410.
// Two depth windows of one symbol, the one the workspace brought and one
// made from the quotes' selection and switched to the same symbol: the
// second joins the book the first already has and shows it as well.
TEST(EndToEnd, MarketE2ETwoDepthWindowsOfOneSymbolBothShowTheServersBook)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-market-depths");
    TLiveProgramRun run(x, home.Path());
    TMarketE2E e2e(run, input);
    const auto books = [](const QStringList& l) { return MarketE2EFirstRows(l, "TMarketBookForm", "TreeList"); };
    const auto idents = [](const QStringList& l) {
        QStringList said;
        for (const QString& rest : MarketE2EWindowsSay(l, "TMarketBookForm", "depthtrades "))
            said << rest.section(' ', 0, 0);
        return said;
    };
    // A level the book shows: a price in both halves of the row.
    const auto priced = [](const QStringList& row) {
        double bid = 0, ask = 0;
        return row.size() == 6 && MarketE2ENumber(row[2], bid) && MarketE2ENumber(row[3], ask);
    };
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 &&
                   !MarketE2ECell(l, "TTabSheetForm", "TreeList").isNull() && idents(l) == QStringList{"BRVO"} &&
                   books(l).size() == 1 && priced(books(l)[0]);
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    run.Settle();
    const QStringList loaded = books(run.Lines)[0];

    // Edit > Create > Market Depth on the quotes' first row, then that new
    // window switched to the symbol of the loaded one.
    const QPoint quote = MarketE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    bool made = false;
    for (int attempt = 0; attempt < 3 && !made; ++attempt) {
        if (attempt > 0)
            E2ERetry("Edit > Create > Market Depth from the quotes");
        input.Click(quote.x(), quote.y());
        run.Settle();
        made = E2EPickMenu(input, run.Shot, "&Edit", {"Create", "Market Depth"}) &&
               run.WaitFor([&](const QStringList& l) { return idents(l).size() == 2; }, E2ERetryMs);
    }
    ASSERT_TRUE(made) << run.Lines.join(" | ").toStdString();
    ASSERT_NE(idents(run.Lines)[1], "BRVO");
    run.Settle();
    ASSERT_TRUE(e2e.ReplaceSymbol("BRVO")) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        return idents(l) == QStringList{"BRVO", "BRVO"} && books(l).size() == 2 && books(l)[1] == loaded;
    })) << loaded.join('|').toStdString()
        << " | " << run.Lines.join(" | ").toStdString();
    EXPECT_EQ(books(run.Lines).value(0), loaded) << "the first keeps its book";
    run.Settle();
    KeepShot(run, "e2e_market_two_depths.png");
    EXPECT_TRUE(run.Stop(input));
}

TEST(EndToEnd, MarketE2EPortfolioTransactionsThroughItsDialogs)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-portfolio");
    TLiveProgramRun run(x, home.Path());
    TMarketE2E e2e(run, input);
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    run.Settle();

    // File > New Portfolio asks for the first deposit.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"New Portfolio"})) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Add Cash"); }))
        << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(e2e.Type("QvSpinEdit1", "100000"));
    ASSERT_TRUE(e2e.Click("control", "btnOk"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return MarketE2ECash(l) == "100000"; }, E2EStepMs))
        << run.Lines.join(" | ").toStdString();

    const struct {
        const char* Entry; // of the portfolio's context menu
        const char* Ident; // looked up for a new position
        bool Second;       // closes the second position of the list
        const char *Quantity, *Price;
        const char* Button; // Buy, Short or OK
        const char* Cash;   // what the window shows after
    } steps[] = {
        {"Open Position...", "ALPH", false, "100", "180", "Button1", "81990"},
        {"Close Position...", "", false, "50", "185", "Button3", "91230"},
        {"Open Position...", "KILO", false, "100", "140", "Button3", "105220"}, // a short sale's proceeds
        {"Close Position...", "", true, "100", "138", "Button3", "91410"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.Entry) + " " + step.Price);
        const bool open = QString(step.Entry).startsWith("Open");
        const QString title = open ? "Open Position" : "Close Position";
        ASSERT_TRUE(e2e.PortfolioMenu(step.Entry)) << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return ShowsDialog(l, title); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        if (open) {
            ASSERT_TRUE(e2e.Click("control", "btnLookup"));
            ASSERT_TRUE(e2e.Lookup(step.Ident, [](const QStringList& l) { return !ShowsDialog(l, "Lookup"); }))
                << run.Lines.join(" | ").toStdString();
        } else if (step.Second) {
            // The list of the open positions: the next one down.
            ASSERT_TRUE(e2e.Click("control", "cbxSymbol"));
            run.Settle();
            input.Key(Down);
            input.Key(TXInput::Return);
        }
        run.Settle();
        ASSERT_TRUE(e2e.Type("speQuantity", step.Quantity));
        ASSERT_TRUE(e2e.Type("spePrice", step.Price));
        ASSERT_TRUE(e2e.Type("speCommission", "10"));
        run.Settle();
        KeepShot(run, open ? "e2e_market_portfolio_open.png" : "e2e_market_portfolio_close.png");
        ASSERT_TRUE(e2e.Click("control", step.Button));
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) { return !ShowsDialog(l, title); }, E2EStepMs))
            << run.Lines.join(" | ").toStdString();
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) { return MarketE2ECash(l) == step.Cash; }, E2EStepMs))
            << MarketE2ECash(run.Lines).toStdString() << "\n"
            << run.Lines.join(" | ").toStdString();
    }
    // The Total Gain holds the closed trades' result beside the open
    // position's Active Gain: 9240 - 50 x 180 on the half of ALPH sold, and
    // 13990 - 13810 on KILO.
    const auto pane = [](const QStringList& l, const QString& name, bool& ok) {
        for (const QString& line : l)
            if (line.startsWith("pane " + name + " "))
                return line.section(' ', 2).toDouble(&ok);
        ok = false;
        return 0.0;
    };
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        bool total = false, active = false;
        const double realised = pane(l, "pnlTotalGain", total) - pane(l, "pnlActiveGain", active);
        return total && active && std::fabs(realised - 420) < 1e-6;
    })) << run.Lines.filter("pane ").join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_market_portfolio.png");
}

} // namespace
#endif
