// The market windows under X, started as `make run` starts the program: the
// properties of a quotes page and of a depth window through Format Selected
// Object..., a depth window that switches symbols and shows only the new
// symbol's trades, future and symbol chains from the New gallery, and the
// data server's news. The pictures are kept in the build folder to be
// looked at.
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/EndToEnd.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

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

// The rows of the grids of a name in the windows of a class, in window order.
QList<int> MarketE2ERows(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    QList<int> rows;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " ");
        if (inside && l.startsWith("grid " + grid + " rows "))
            rows << l.section(' ', 3, 3).toInt();
    }
    return rows;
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
            Input.Click(activate.x(), activate.y());
            Run.Settle();
            if (E2EPickMenu(Input, Run.Shot, menu, path) &&
                Run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog "); }, 30000)) {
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
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), box.center().x(), box.center().y());
            Run.Settle();
            MainWindowE2EClick(Input, box);
            Run.Settle();
            for (int i = 0; i < 8; ++i)
                Input.Key(BackSpace);
            for (QChar c : ident.toLower())
                Input.Key(c.unicode());
            if (Run.WaitFor([&](const QStringList& l) { return l.contains("boxtext " + ident.toLower() + " focused"); },
                            20000)) {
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
            Input.Chord(Control, Tab);
            paged = Run.WaitFor(
                [&](const QStringList& l) { return !PlaceOf(l, "item", "lstAdditional " + kind).isNull(); }, 15000);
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
                30000))
            return false;
        // The left part: a spin box has its buttons on the right.
        const QPoint at(r.left() + r.width() / 3, r.center().y());
        // Keys may be lost while the dialog becomes the active window: typed
        // again until the box shows the number.
        for (int attempt = 0; attempt < 3; ++attempt) {
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Chord(Control, 'a');
            for (QChar c : text)
                Input.Key(c.unicode());
            Input.Key(Tab);
            if (Run.WaitFor([&](const QStringList& l) { return MarketE2EEditNumber(l, control) == text.toDouble(); },
                            10000))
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
            QPoint at = MarketE2ECell(Run.Lines, "TPortfolioForm", "trvPosition");
            if (at.isNull()) {
                const QRect window = MarketE2EWindowAt(Run.Lines, "TPortfolioForm");
                at = window.center();
            }
            MainWindowE2EFocusAt(Run.Run.processEnvironment().value("DISPLAY"), at.x(), at.y());
            Input.Click(at.x(), at.y());
            Run.Settle();
            Input.Key(Menu);
            if (Run.WaitFor([&](const QStringList& l) { return HasLineStartingWith(l, item); }, 15000))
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
        90000))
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
    EXPECT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Tile Horizontally"}));
    run.Settle();
    KeepShot(run, "e2e_market_chains.png");
}

// A trader's portfolio through its dialogs: 100,000 cash, buy 100 ALPH at
// 180 and sell 50 at 185, short 100 KILO at 140 and cover at 138, each with
// a commission of 10, leaves 91,410.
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
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return MarketE2ECash(l) == "100000"; }, 30000))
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
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) { return !ShowsDialog(l, title); }, 30000))
            << run.Lines.join(" | ").toStdString();
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) { return MarketE2ECash(l) == step.Cash; }, 30000))
            << MarketE2ECash(run.Lines).toStdString() << "\n"
            << run.Lines.join(" | ").toStdString();
    }
    run.Settle();
    KeepShot(run, "e2e_market_portfolio.png");
}

} // namespace
#endif
