// The program under a window manager (openbox), as a trader has it on the
// desktop: the pop-ups of a price alert, a cross alert and a strategy signal
// stand whole at the bottom right of the screen and name their symbol; the
// main window minimised comes back maximised from the desktop bar, by a
// double click on its strip or on a headline, with the window in use still
// active; Add To Favorites and the favourites list open a workspace again,
// Properties... shows the workspace's properties, and the news ticker's
// properties offer Help. The pictures are kept in the build folder.
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/SettingsStore.h"
#include "tests/TempFolder.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/EndToEnd.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

constexpr unsigned long DesktopE2EEscape = 0xFF1B, DesktopE2EControl = 0xFFE3;

// The window manager runs before the program starts, or the case skips.
#define DESKTOP_E2E_WINDOW_MANAGER(x, wm)                                                                              \
    const TWindowManager wm(x);                                                                                        \
    if (!wm.Running() || !fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xwininfo"))                          \
    GTEST_SKIP() << "no window manager (openbox), xdotool or xwininfo here"

// The screen point of a grid's first row in the first window of a class;
// null when not listed.
QPoint DesktopE2ECell(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    for (const QString& l : WindowLines(lines, windowClass))
        if (l.startsWith("cell " + grid + " ")) {
            const QStringList f = l.split(' ');
            return {f.value(2).toInt(), f.value(3).toInt()};
        }
    return {};
}

QString DesktopE2EActive(const QStringList& lines)
{
    return lines.filter(QRegularExpression("^activewindow ")).value(0).mid(13);
}

// What the open pop-up says, empty when none is open.
QString DesktopE2EPopupText(const QStringList& lines)
{
    if (!lines.contains("tool frmCrossAlerts Alert Window"))
        return {};
    return lines.filter(QRegularExpression("^label lblDescription ")).value(0).mid(21);
}

// The pop-up of the kind (text) has slid in whole at the bottom right of
// the screen: its right edge on the screen's, its bottom within the screen
// and near its bottom; then its picture is kept and it is closed, and
// with closed, waited for until it has gone (the next crossing of a study
// that alerts on every tick opens another at once).
void DesktopE2EPopupAtTheBottomRight(TLiveProgramRun& run, TXInput& input, const TXvfb& x,
                                     const std::function<bool(const QString&)>& text, const char* picture, bool closed)
{
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return text(DesktopE2EPopupText(l)); }))
        << DesktopE2EPopupText(run.Lines).toStdString() << " | " << run.Lines.join(" | ").toStdString();
    QRect place;
    ASSERT_TRUE(E2EPoll(
        [&] {
            place = E2EXWindowPlace(x, E2EXWindowOf(x, "Alert Window"));
            return place.height() == 149;
        },
        E2EStepMs))
        << "slid in: " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    EXPECT_EQ(place.right(), 1279) << "at the screen's right edge: x " << place.x();
    EXPECT_LE(place.bottom(), 1023) << "whole on the screen: y " << place.y();
    EXPECT_GE(place.bottom(), 1023 - 60) << "at the bottom: y " << place.y();
    EXPECT_GE(place.top(), 0);
    run.Settle();
    KeepShot(run, picture);
    // Its close button, at the top right.
    input.Click(place.right() - 15, place.top() + 12);
    if (closed) {
        EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return DesktopE2EPopupText(l).isEmpty(); }))
            << run.Lines.join(" | ").toStdString();
    }
}

// A price alert set on a quote, a moving average of the tick chart whose
// crossings alert, and a strategy whose signals alert: each pop-up at the
// bottom right, whole, naming the symbol.
TEST(EndToEnd, DesktopE2EAlertPopupsStandWholeAtTheBottomRightUnderAWindowManager)
{
    E2E_DISPLAY(x, input);
    DESKTOP_E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-desktop-popups");
    StoreStrategyBeforeStart(home.Path(), [](TStrategy& strategy) {
        strategy.SetStrategyName("Breakout");
        strategy.SetGenerateAlert(true);
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(1);
    });
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ALPH")) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

    // Edit > Create > Alert on the first quote (ALPH), Last More 0.
    const QPoint quote = DesktopE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    ASSERT_FALSE(quote.isNull()) << run.Lines.join(" | ").toStdString();
    input.Click(quote.x(), quote.y());
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Edit", {"Create", "Alert"})) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control speValue "); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control speValue "));
    run.Settle();
    input.Chord(DesktopE2EControl, 'a');
    input.Key('0');
    input.Key(TXInput::Return);
    DesktopE2EPopupAtTheBottomRight(
        run, input, x, [](const QString& t) { return t.startsWith("Price alert for ALPH"); },
        "e2e_desktop_price_alert.png", true);

    // A moving average of the tick chart that alerts on every tick.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, "ALPH", "Insert Analysis Tools...", [](const QStringList& l) {
        return ShowsDialog(l, "Insert Analysis Tools");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    for (unsigned long key : {0x6dUL, 0x6fUL, 0x76UL})
        input.Key(key); // "mov": the first of the moving averages
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Mov Avg 1 Line Properties"); }))
        << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(E2EClickPlaced(run, input, "tab", "Alerts"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control rbtAlertIntrabar "); }));
    run.Settle();
    // On its mark: the option takes no click beyond its text.
    const QRect intrabar = MainWindowE2EPlace(run.Lines, "control rbtAlertIntrabar ");
    input.Click(intrabar.left() + 8, intrabar.center().y());
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("checked rbtAlertIntrabar"); }));
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
    DesktopE2EPopupAtTheBottomRight(
        // Its direction (moving up, moving down or staying) is the tick's.
        run, input, x, [](const QString& t) { return t.startsWith("Mov Avg 1 Line") && t.endsWith("(ALPH)"); },
        "e2e_desktop_cross_alert.png", false);

    // The stored strategy on the tick chart: a breakout of one bar signals
    // within a few ticks.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, "ALPH", "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Breakout");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
    DesktopE2EPopupAtTheBottomRight(
        run, input, x,
        [](const QString& t) {
            static const QRegularExpression signal("^New (Buy|Sell|Exit Long|Exit Short) signal for ALPH$");
            return signal.match(t).hasMatch();
        },
        "e2e_desktop_strategy_signal.png", false);
    EXPECT_TRUE(run.Stop(input));
}

// Whether the main window is mapped and maximised.
bool DesktopE2EMaximised(const TXvfb& x, const QString& window)
{
    return !E2EXWindowPlace(x, window).isNull() &&
           E2EXTool(x, "/usr/bin/xprop", {"-id", window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// Minimises the main window as its title bar's button does (E2EXMinimise),
// and waits for the desktop bar; its place, empty when either never came.
QRect DesktopE2EMinimise(TLiveProgramRun& run, const TXvfb& x, const QString& window)
{
    if (!E2EXMinimise(x, window))
        return {};
    run.Settle();
    QRect bar;
    run.WaitFor([&](const QStringList& l) {
        bar = MainWindowE2EPlace(l, "dock ");
        return !bar.isEmpty();
    });
    return bar;
}

// The main window minimised with the window in use active, brought back
// from the desktop bar by a double click on its quote strip and on a
// headline: maximised, the quotes still active, then the headline's body.
// Then the workspace's commands of the File menu: favourites and
// properties; and the news ticker's properties with their Help.
TEST(EndToEnd, DesktopE2ETheDesktopBarBringsTheMainWindowBackAsItWasAndTheFileMenuHoldsTheWorkspaces)
{
    E2E_DISPLAY(x, input);
    DESKTOP_E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-desktop-bar");
    {
        const TUseHome use(home.Path());
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment")
            .WriteBool("Global Tickers", true);
    }
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ALPH")) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const QString window = E2EXWindowOf(x, run.Lines.filter(QRegularExpression("^title ")).value(0).mid(6));
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(E2EPoll([&] { return DesktopE2EMaximised(x, window); }, E2EStepMs));

    // The quotes are the window in use.
    const QPoint quote = DesktopE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    ASSERT_FALSE(quote.isNull());
    input.Click(quote.x(), quote.y());
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return DesktopE2EActive(l).startsWith("TTabSheetForm "); }))
        << DesktopE2EActive(run.Lines).toStdString();

    // A double click on the bar's quote strip.
    QRect bar = DesktopE2EMinimise(run, x, window);
    ASSERT_FALSE(bar.isEmpty()) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_bar.png");
    input.Click(bar.center().x(), bar.top() + 8);
    input.Click(bar.center().x(), bar.top() + 8);
    EXPECT_TRUE(E2EPoll([&] { return DesktopE2EMaximised(x, window); }, E2EStepMs)) << "back maximised";
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return !HasLineStartingWith(l, "dock ") && DesktopE2EActive(l).startsWith("TTabSheetForm ");
    })) << "the quotes stay active: "
        << DesktopE2EActive(run.Lines).toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_bar_restored.png");

    // A double click on a headline of the bar's news ticker opens its body.
    static const QRegularExpression ticker("^ticker XvScrollLabel tokens (\\d+) left (-?\\d+)$");
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (attempt > 0)
            E2ERetry("a double click on a moving headline");
        bar = DesktopE2EMinimise(run, x, window);
        ASSERT_FALSE(bar.isEmpty()) << run.Lines.join(" | ").toStdString();
        int left = 0;
        QRect strip;
        ASSERT_TRUE(run.WaitFor(
            [&](const QStringList& l) {
                // A headline whole in the strip, its left part to be clicked.
                for (const QString& line : l)
                    if (const QRegularExpressionMatch m = ticker.match(line);
                        m.hasMatch() && m.captured(1).toInt() > 0) {
                        left = m.captured(2).toInt();
                        strip = MainWindowE2EPlace(l, "tickerat XvScrollLabel ");
                        if (left >= 0 && left < strip.width() - 100)
                            return true;
                    }
                // The minimised window's report is written only when asked.
                run.Settle();
                return false;
            },
            E2EStartMs))
            << "no headline on the bar: " << run.Lines.join(" | ").toStdString();
        // On the headline's first words, as it scrolls to the left.
        input.Click(strip.left() + left + 30, strip.top() + 7);
        input.Click(strip.left() + left + 30, strip.top() + 7);
        opened = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "window TNewsBodyForm "); },
                             E2ERetryMs);
    }
    ASSERT_TRUE(opened) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(E2EPoll([&] { return DesktopE2EMaximised(x, window); }, E2EStepMs)) << "back maximised";
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return DesktopE2EActive(l).startsWith("TNewsBodyForm "); }))
        << DesktopE2EActive(run.Lines).toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_headline_restored.png");

    // File > Add To Favorites, the workspace saved and closed, then opened
    // again from File > Favorite Workspaces.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Save Workspace"}));
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Add To Favorites"}));
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Close Workspace"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "workspacetab "); }))
        << run.Lines.join(" | ").toStdString();
    // The favourite is listed by the workspace's name.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Favorite Workspaces", "Sample"}))
        << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("workspacetab Sample") && HasLineStartingWith(l, "window TTabSheetForm ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();

    // File > Properties... shows the workspace's properties.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Properties..."}));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Workspace Properties"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_workspace_properties.png");
    input.Key(DesktopE2EEscape);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // A news ticker's properties: OK, Cancel, Apply and Help.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&News", {"New Ticker Scroll..."}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return DesktopE2EActive(l).startsWith("TNewsScrollForm "); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Format", {"Format News Ticker..."}));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsDialog(l, "News Ticker Properties") && HasLineStartingWith(l, "control btnHelp ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_news_ticker_properties.png");
    input.Key(DesktopE2EEscape);
    EXPECT_TRUE(run.Stop(input));
}

// A right click on the desktop bar's quote strip opens the whole ticker
// menu; its Insert Symbol... looks up a symbol that the bar then keeps and
// shows.
TEST(EndToEnd, DesktopE2ETheBarsMenuInsertsASymbolTheBarShows)
{
    E2E_DISPLAY(x, input);
    DESKTOP_E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-desktop-menu");
    {
        const TUseHome use(home.Path());
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment")
            .WriteBool("Global Tickers", true);
    }
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ALPH")) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const QString window = E2EXWindowOf(x, run.Lines.filter(QRegularExpression("^title ")).value(0).mid(6));
    ASSERT_FALSE(window.isEmpty());
    const QRect bar = DesktopE2EMinimise(run, x, window);
    ASSERT_FALSE(bar.isEmpty()) << run.Lines.join(" | ").toStdString();
    run.Settle();

    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        if (attempt > 0) {
            E2ERetry("the desktop bar's menu");
            input.Key(DesktopE2EEscape);
            run.Settle();
        }
        input.RightClick(bar.center().x(), bar.top() + 8);
        shown = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "popupitem Insert Symbol... "); },
                            E2ERetryMs);
    }
    ASSERT_TRUE(shown) << run.Lines.join(" | ").toStdString();
    for (const char* item : {"Format Quotes Ticker...", "Close Window", "Help"})
        EXPECT_TRUE(HasLineStartingWith(run.Lines, QString("popupitem ") + item + " ")) << item;
    KeepShot(run, "e2e_desktop_bar_menu.png");
    ASSERT_TRUE(E2EClickPlaced(run, input, "popupitem", "Insert Symbol..."));
    ASSERT_TRUE(E2ELookupSymbol(run, input, "KILO", [](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        // The lookup's pick: KILO or one of its listings (KILO.A).
        return l.filter(QRegularExpression("^quotesymbols (.*\\|)?KILO(\\.\\w+)?(\\|.*)?$")).size() == 1;
    })) << run.Lines.filter(QRegularExpression("^(quote|dock)")).join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_desktop_bar_inserted.png");
    EXPECT_TRUE(E2EPoll([&] { return E2EXWindowPlace(x, window).isNull(); }, 0)) << "the main window stays minimised";

    // The news line's right click opens the whole news ticker menu too.
    const QRect news = MainWindowE2EPlace(run.Lines, "tickerat XvScrollLabel ");
    ASSERT_FALSE(news.isEmpty()) << run.Lines.join(" | ").toStdString();
    shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        if (attempt > 0) {
            E2ERetry("the desktop bar's news line menu");
            input.Key(DesktopE2EEscape);
            run.Settle();
        }
        input.RightClick(news.center().x(), news.center().y());
        shown = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "popupitem Close Window "); },
                            E2ERetryMs);
    }
    ASSERT_TRUE(shown) << run.Lines.join(" | ").toStdString();
    for (const char* item : {"Format News Ticker...", "Close Window", "Help"})
        EXPECT_TRUE(HasLineStartingWith(run.Lines, QString("popupitem ") + item + " ")) << item;
    KeepShot(run, "e2e_desktop_bar_news_menu.png");
    input.Key(DesktopE2EEscape);
    run.Settle();
    EXPECT_TRUE(run.Stop(input));
}

// The X window of the open pop-up menu whose first entry the report places
// at first (a decimal id for the X tools); empty when there is none.
QString DesktopE2EPopupWindow(const TXvfb& x, const QRect& first)
{
    static const QRegularExpression line("^\\s*(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+");
    for (const QString& l : E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-children"}).split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && m.captured(2).toInt() == first.width() && m.captured(4).toInt() == first.x() &&
            m.captured(5).toInt() == first.y())
            return QString::number(m.captured(1).toULongLong(nullptr, 16));
    }
    return {};
}

// In the run that adds the first favourites, File > Favorite Workspaces
// shows them on the screen, also when it was opened while it listed none:
// Add To Favorites on the saved first workspace, then on a new one (saved
// when asked), and the submenu's X window is viewable with both names.
TEST(EndToEnd, DesktopE2EFavoritesShowInTheRunThatAddsTheFirst)
{
    E2E_DISPLAY(x, input);
    DESKTOP_E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-desktop-favorites");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) { return l.contains("startdone") && l.contains("workspacetab Sample"); }, E2EStartMs))
        << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    run.Settle();
    // Opened while it lists nothing.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Favorite Workspaces"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("popup lstFavotites"); }));
    input.Key(DesktopE2EEscape);
    input.Key(DesktopE2EEscape);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "popup"); }));

    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Add To Favorites"}));
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"New Workspace"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("workspaceshown Workspace1"); }))
        << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Add To Favorites"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Corvane"); }))
        << run.Lines.join(" | ").toStdString();
    input.Key(TXInput::Return); // Yes, save it
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Save Workspace1 as"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    for (const char c : std::string("zurich"))
        input.Key(static_cast<unsigned long>(c));
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("workspacetab zurich") && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString();

    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Favorite Workspaces"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("popup lstFavotites") && HasLineStartingWith(l, "popupitem Sample ") &&
               HasLineStartingWith(l, "popupitem zurich ");
    })) << run.Lines.join(" | ").toStdString();
    const QRect first = PlaceOf(run.Lines, "popupitem", "Sample");
    QString menu;
    ASSERT_TRUE(E2EPoll([&] { return !(menu = DesktopE2EPopupWindow(x, first)).isEmpty(); }, E2EStepMs))
        << "no X window at the submenu's place "
        << E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-children"}).toStdString();
    EXPECT_TRUE(E2EPoll([&] { return !E2EXWindowPlace(x, menu).isNull(); }, E2EStepMs))
        << "the submenu's window is not viewable: " << E2EXTool(x, "/usr/bin/xwininfo", {"-id", menu}).toStdString();
    KeepShot(run, "e2e_desktop_favorites_first_run.png");
    input.Key(DesktopE2EEscape);
    input.Key(DesktopE2EEscape);
    EXPECT_TRUE(run.Stop(input));
}

} // namespace
#endif
