// What a trader sees: the program under a real X server opens one window of
// each kind it can make from the first workspace's quotes and its menus,
// each at the size it opens with, then tiles them small. A picture of every
// step is kept in the build folder ("look_*.png") to be looked at.
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/EndToEnd.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// The window lines of the report ("window <class> <title>").
std::vector<QString> WindowsOf(const QStringList& lines)
{
    std::vector<QString> windows;
    for (const QString& l : lines)
        if (l.startsWith("window "))
            windows.push_back(l.mid(7));
    return windows;
}

bool HasWindowOf(const QStringList& lines, const QString& cls)
{
    for (const QString& w : WindowsOf(lines))
        if (w.startsWith(cls + " "))
            return true;
    return false;
}

// The quotes window of the first workspace, whose first row (ALPH) is
// selected, becomes the active window through the window list: the
// Create commands make their windows for that selection.
bool ActivateQuotes(TLiveProgramRun& run, TXInput& input)
{
    const bool picked = E2EPickMenu(input, run.Shot, "&Window", {"Window List", "Quotes"});
    run.Settle();
    return picked;
}

struct TLookStep {
    const char* Shot;          // the picture's name
    const char* Class;         // the window class that shows
    const char* Menu;          // the menu title, or "" for the chart's context menu
    QStringList Path;          // the entries down the menu
    bool FromQuotes;           // made from the quotes window's selection
    const char* Ask = nullptr; // the title of the dialog that asks first, confirmed with OK
};

} // namespace

TEST(EndToEnd, LookE2EEveryWindowKindAtItsSizeAndTiledSmall)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-look");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsOf(l, "ALPH").Bars > 0 && HasLineStartingWith(l, "menutitle &Edit");
    }, E2EStartMs)) << run.Output.toStdString()
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_first_workspace.png");

    // The first workspace holds charts, quotes, market depth and times and
    // sales at their sizes. The chart report first, while nothing covers the
    // tick chart.
    const std::vector<TLookStep> steps = {
        {"look_chart_report.png", "TChartReportForm", "", {"Chart Report"}, false},
        {"look_market_depth.png", "TMarketBookForm", "&Edit", {"Create", "Market Depth"}, true},
        {"look_quotes.png", "TTabSheetForm", "&Edit", {"Create", "Quotes"}, true},
        {"look_times_sales.png",
         "TTimeSaleForm",
         "&Edit",
         {"Create", "Times & Sales"},
         true,
         "Times & Sales Properties"},
        {"look_symbol_details.png", "TSymbolDetailForm", "&Edit", {"Create", "Symbol Details"}, true},
        {"look_option_chain.png", "TOptionChainForm", "&Edit", {"Create", "Option Chain"}, true},
        {"look_symbol_pool.png", "TSymbolPoolChartForm", "&Edit", {"Create", "Symbol Pool"}, true},
        {"look_alert_list.png", "TAlert2Form", "&Tools", {"Alerts"}, false},
        {"look_journal.png", "TJournalForm", "&Tools", {"Journal"}, false},
        {"look_headlines.png", "THeadLineForm", "&News", {"HeadLines"}, false},
        {"look_news_monitor.png", "TNewsMonitorForm", "&News", {"News Monitor"}, false},
    };
    std::vector<std::string> missing;
    for (const TLookStep& step : steps) {
        SCOPED_TRACE(step.Shot);
        const size_t before = WindowsOf(run.Lines).size();
        if (step.FromQuotes)
            ActivateQuotes(run, input);
        bool picked = false;
        if (*step.Menu)
            picked = E2EPickMenu(input, run.Shot, step.Menu, step.Path);
        else
            picked = ChartDialogsOpenFromMenu(run, input, "ALPH", step.Path.front());
        // A dialog asks for the window's settings first: its OK takes them.
        if (picked && step.Ask) {
            QRect ok;
            picked = run.WaitFor(
                [&](const QStringList& l) {
                    ok = PlaceOf(l, "control", "btnOk");
                    return ShowsDialog(l, step.Ask) && !ok.isNull();
                },
                E2EStepMs);
            if (picked) {
                run.Settle();
                input.Click(ok.center().x(), ok.center().y());
            }
        }
        // The new window shows in the report, with its kind's class.
        const bool shown = picked && run.WaitFor(
                                         [&](const QStringList& l) {
                                             return WindowsOf(l).size() > before && HasWindowOf(l, step.Class);
                                         },
                                         E2EStepMs);
        if (!shown) {
            missing.push_back(step.Shot);
            input.Key(0xFF1B);
            input.Key(0xFF1B);
            run.Settle();
            continue;
        }
        run.Settle();
        KeepShot(run, step.Shot);
    }
    EXPECT_TRUE(missing.empty()) << "not opened: " << ::testing::PrintToString(missing) << "\n"
                                 << run.Lines.join(" | ").toStdString();

    // Every window has a title of its own.
    for (const QString& w : WindowsOf(run.Lines))
        EXPECT_FALSE(w.section(' ', 1).trimmed().isEmpty()) << w.toStdString();
    // All of them tiled small.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Tile Horizontally"})) << run.Lines.join(" | ").toStdString();
    run.Settle();
    run.Settle();
    KeepShot(run, "look_tiled.png");
    EXPECT_TRUE(run.Stop(input));
}
#endif
