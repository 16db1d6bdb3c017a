// A trader's work on the chart windows under a real X server with a window
// manager: two-point tools placed by two clicks, a chart turned white that
// keeps its labels on the screen and on the preview page.
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EChart.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

namespace fs = std::filesystem;

const QString WorkSymbol = "ORVA|2|0";

// The place of the first window of a class on the screen.
QRect WorkWindowPlace(const QStringList& lines, const QString& windowClass)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("window " + windowClass + " ") && lines[i + 1].startsWith("windowat "))
            return MainWindowE2EPlace({lines[i + 1]}, "windowat");
    return {};
}

// The first two nodes of the drawing tool of a class the report lists
// on the chart of symbol.
struct TToolEnds {
    QPoint First, Last;
    bool Found = false;
};

TToolEnds ToolEndsOf(const QStringList& lines, const QString& symbol, const QString& toolClass)
{
    for (const QString& l : lines) {
        const QStringList f = l.split(' ');
        if (f.size() == 7 && f[0] == "drawtool" && (f[1] == symbol || f[1].endsWith("|" + symbol)) && f[2] == toolClass)
            return {{f[3].toInt(), f[4].toInt()}, {f[5].toInt(), f[6].toInt()}, true};
    }
    return {};
}

// A node stands where it was clicked: on the clicked row, and in the
// column of the clicked bar's slot.
bool NodeAt(const QPoint& node, const QPoint& clicked)
{
    return std::abs(node.x() - clicked.x()) <= 8 && std::abs(node.y() - clicked.y()) <= 1;
}

// The screen rows of the price labels the report lists for the chart of
// symbol.
QList<int> LabelRowsOf(const QStringList& lines, const QString& symbol)
{
    QList<int> rows;
    for (const QString& l : lines) {
        const QString chart = l.section(' ', 1, 1);
        if (l.startsWith("axislabel ") && (chart == symbol || chart.endsWith("|" + symbol)))
            rows << l.section(' ', 3, 3).toInt();
    }
    return rows;
}

// Whether the band of rows around row within columns left..right of the
// picture holds dark grey ink, as black text on a light ground does (the
// red axis line and price box are not grey).
bool DarkInkAt(const QImage& picture, int row, int left, int right)
{
    for (int y = row - 4; y <= row + 4; ++y)
        for (int x = left; x <= right; ++x) {
            if (!picture.rect().contains(x, y))
                continue;
            const QColor c = picture.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()}), low = std::min({c.red(), c.green(), c.blue()});
            if (high < 110 && high - low < 40)
                return true;
        }
    return false;
}

// The labels of the right axis zone of pane (0 the top one) of the chart of
// symbol, by their values, with the screen rows they stand on.
QList<QPair<double, int>> PaneLabelsOf(const QStringList& lines, const QString& symbol, int pane)
{
    QList<QPair<double, int>> labels;
    for (const QString& l : lines) {
        const QStringList f = l.split(' ');
        if (f.size() == 5 && f[0] == "paneaxislabel" && (f[1] == symbol || f[1].endsWith("|" + symbol)) &&
            f[2].toInt() == pane)
            labels << qMakePair(f[3].toDouble(), f[4].toInt());
    }
    return labels;
}

// The titles of the windows of every workspace, shown or hidden.
QStringList WindowTitlesOf(const QStringList& lines)
{
    QStringList titles;
    for (const QString& l : lines)
        if (l.startsWith("window "))
            titles << l.section(' ', 2);
    return titles;
}

} // namespace

// The symbol box in an empty new workspace acts on no window: it takes no
// symbol, and the hidden first workspace's windows keep theirs.
TEST(EndToEnd, ChartWorkE2ETheSymbolBoxInAnEmptyWorkspaceLeavesHiddenWindowsAlone)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-box");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && WindowTitlesOf(l).filter("Times & Sales").size() == 1;
        },
        E2EStartMs))
        << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const QStringList before = WindowTitlesOf(run.Lines);
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"New Workspace"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.filter(QRegularExpression("^workspacetab ")).size() == 2;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    // With no window to act on the box takes no symbol; where it does, the
    // symbol typed and Enter.
    if (!run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "box cbxActiveSymbol off "); },
                     E2ERetryMs))
        E2ETypeIntoSymbolBox(run, input, x.Display, "dlta");
    ASSERT_TRUE(run.Settle());
    ASSERT_TRUE(run.WaitFor([](const QStringList&) { return true; }));
    KeepShot(run, "e2e_chartwork_box_empty_workspace.png");
    EXPECT_EQ(WindowTitlesOf(run.Lines), before) << "no window took DLTA";
    EXPECT_TRUE(run.Stop(input));
}

// A tick chart linked to the quote sheet, given CHRL there and saved with
// its workspace, shows CHRL after a restart: the sheet's first row, which
// it starts on, is not taken for a choice.
TEST(EndToEnd, ChartWorkE2EALinkedChartKeepsItsSymbolAfterARestart)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-link");
    const auto ready = [](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 &&
               !HasLineStartingWith(l, "dialog ");
    };
    {
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(
            run.WaitFor([&](const QStringList& l) { return ready(l) && ShowsOf(l, "ALPH").Bars > 0; }, E2EStartMs))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        run.Settle();
        ASSERT_TRUE(E2EClickPlaced(run, input, "button", "ALPH btnActiveChart"));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("linked ALPH"); }))
            << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Window List", "Quotes"}));
        run.Settle();
        // The sheet's first row, then two rows down: ALPH, BRVO, CHRL.
        QPoint row;
        for (const QString& l : run.Lines)
            if (l.startsWith("cell TreeList "))
                row = QPoint(l.section(' ', 2, 2).toInt(), l.section(' ', 3, 3).toInt());
        ASSERT_FALSE(row.isNull()) << run.Lines.join(" | ").toStdString();
        MainWindowE2EFocusAt(x.Display, row.x(), row.y());
        input.Click(row.x(), row.y());
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("linked ALPH"); }));
        run.Settle();
        input.Key(TXInput::Down);
        input.Key(TXInput::Down);
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("linked CHRL"); }))
            << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(E2ESaveWorkspace(run, input));
        EXPECT_TRUE(run.Stop(input));
    }
    E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    // Once linking has looked at the sheet (or, as it did, handed its first
    // row to the chart), the chart still shows CHRL.
    EXPECT_TRUE(again.WaitFor(
        [&](const QStringList& l) {
            return ready(l) && (HasLineStartingWith(l, "linkseen ") || !l.contains("linked CHRL"));
        },
        E2EStartMs))
        << again.Lines.join(" | ").toStdString() << again.Output.toStdString();
    again.Settle();
    KeepShot(again, "e2e_chartwork_linked_after_restart.png");
    EXPECT_TRUE(again.Lines.contains("linked CHRL")) << again.Lines.join(" | ").toStdString();
    EXPECT_TRUE(again.Stop(input));
}

// A chart turned white in Format Chart Window keeps its white labels: its
// price labels show dark on the screen, its caption's pieces in colours the
// white pane shows, and the preview's page holds no text the white paper
// would swallow.
TEST(EndToEnd, ChartWorkE2EAWhiteChartShowsAndPrintsItsLabels)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-white");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(WorkSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, WorkSymbol, "Format Chart Window...", [](const QStringList& l) {
        return ShowsDialog(l, "Chart Window Properties");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "tab", "Background"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control cmbBackground "); }));
    const QRect combo = MainWindowE2EPlace(run.Lines, "control cmbBackground ");
    input.Click(combo.right() - 5, combo.center().y());
    ASSERT_TRUE(E2EClickPlaced(run, input, "palettecell", "White")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "palettecell "); }));
    run.Settle();
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        for (const QString& line : l)
            if (line.startsWith("chartcolor ") && line.section(' ', 1, 1).endsWith("|" + WorkSymbol))
                return !HasLineStartingWith(l, "dialog ") && line.section(' ', 2, 2) == "ffffff";
        return false;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_white_chart.png");
    // The caption's pieces in colours the white pane shows (the bright green
    // of a rise gives way as the labels do).
    QStringList pieces;
    for (const QString& line : run.Lines)
        if (const QString chart = line.section(' ', 1, 1);
            line.startsWith("captionpiece ") && (chart == WorkSymbol || chart.endsWith("|" + WorkSymbol)))
            pieces << line;
    EXPECT_FALSE(pieces.isEmpty()) << run.Lines.join(" | ").toStdString();
    EXPECT_EQ(pieces.filter(" fades "), QStringList()) << pieces.join(" | ").toStdString();

    // The price labels in the axis zone at the right of the chart window.
    const QList<int> rows = LabelRowsOf(run.Lines, WorkSymbol);
    ASSERT_GE(rows.size(), 3) << run.Lines.join(" | ").toStdString();
    const QRect window = WorkWindowPlace(run.Lines, "TfrmChart");
    const QImage picture(run.Shot);
    ASSERT_FALSE(picture.isNull());
    int inked = 0;
    for (int row : rows)
        inked += DarkInkAt(picture, row, window.right() - 70, window.right() - 8);
    EXPECT_GE(inked, rows.size() - 1) << "of " << rows.size() << " labels";

    // File > Preview...: every text of the page is one the paper shows.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&File", {"Preview..."}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.filter(QRegularExpression("^pagetext ")).size() > 20;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_white_preview.png");
    EXPECT_EQ(run.Lines.filter(QRegularExpression("^pagewhitetext ")), QStringList());
    ASSERT_TRUE(E2EClickPlaced(run, input, "tool", "Preview Close on"));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "pagetext "); }));
    EXPECT_TRUE(run.Stop(input));
}

// A trend line and a rectangle, each placed by a click, a move and a second
// click: both nodes stand where the clicks were.
TEST(EndToEnd, ChartWorkE2ETwoPointToolsPlacedByTwoClicksUnderAWindowManager)
{
    E2E_DISPLAY(x, input);
    const TWindowManager wm(x);
    if (!wm.Running())
        GTEST_SKIP() << "no window manager (openbox) here";
    const TTempFolder home("hv-e2e-chartwork-clicks");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(WorkSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    // The chart window made the active one by a click on its title.
    const QRect window = WorkWindowPlace(run.Lines, "TfrmChart");
    ASSERT_FALSE(window.isEmpty()) << run.Lines.join(" | ").toStdString();
    input.Click(window.center().x(), window.top() + 8);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "activewindow TfrmChart "); }))
        << run.Lines.join(" | ").toStdString();
    for (const auto& [entry, toolClass] : {std::pair<QString, QString>{"Trendline", "TTrendLine"},
                                           std::pair<QString, QString>{"Rectangle", "TRectTool"}}) {
        SCOPED_TRACE(toolClass.toStdString());
        ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Insert", {"Drawing", entry}));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "popup"); }));
        const QRect chart = WorkWindowPlace(run.Lines, "TfrmChart");
        ASSERT_FALSE(chart.isEmpty()) << run.Lines.join(" | ").toStdString();
        const QPoint a = chart.center() + QPoint(-90, 30), b = chart.center() + QPoint(60, -40);
        input.Click(a.x(), a.y());
        run.Settle();
        for (int step = 1; step <= 5; ++step)
            input.Move(a.x() + (b.x() - a.x()) * step / 5, a.y() + (b.y() - a.y()) * step / 5);
        run.Settle();
        input.Click(b.x(), b.y());
        run.Settle();
        input.Move(chart.right() + 40, chart.bottom() + 40);
        TToolEnds ends;
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
            ends = ToolEndsOf(l, WorkSymbol, toolClass);
            return ends.Found && NodeAt(ends.First, a) && NodeAt(ends.Last, b);
        })) << ends.First.x()
            << "," << ends.First.y() << " " << ends.Last.x() << "," << ends.Last.y() << " for " << a.x() << "," << a.y()
            << " " << b.x() << "," << b.y() << ": "
            << run.Lines.filter(QRegularExpression("^drawtool ")).join(" | ").toStdString();
        KeepShot(run, toolClass == "TTrendLine" ? "e2e_chartwork_two_click_trendline.png"
                                                : "e2e_chartwork_two_click_rectangle.png");
    }
    EXPECT_TRUE(run.Stop(input));
}

// Format Symbol > Scaling > Semi-log scale: the price axis turns
// semi-logarithmic with about as many labels as the linear one had, and
// stays so after File > Save Workspace, File > Exit and a new start.
TEST(EndToEnd, ChartWorkE2EASemiLogScaleKeepsItsLabelsAndOutlivesARestart)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-semilog");
    const auto semiLog = [](const QStringList& l) {
        return std::any_of(l.begin(), l.end(),
                           [](const QString& s) { return s.startsWith("semilog ") && s.endsWith(WorkSymbol); });
    };
    {
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(run.WaitForChartReady(WorkSymbol))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return LabelRowsOf(l, WorkSymbol).size() >= 3; }))
            << run.Lines.join(" | ").toStdString();
        const qsizetype linear = LabelRowsOf(run.Lines, WorkSymbol).size();
        ASSERT_FALSE(semiLog(run.Lines));
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, WorkSymbol, "Format Symbol...", [](const QStringList& l) {
            return HasLineStartingWith(l, "dialog ") &&
                   !l.filter(QRegularExpression("^dialog .* Properties$")).isEmpty();
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(E2EClickPlaced(run, input, "tab", "Scaling")) << run.Lines.join(" | ").toStdString();
        // On its box: a check box takes clicks on its box and text only.
        QRect box;
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
            box = PlaceOf(l, "control", "cbxSemiLog");
            return !box.isNull();
        })) << run.Lines.join(" | ").toStdString();
        input.Click(box.left() + 8, box.center().y());
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("checked cbxSemiLog"); }))
            << run.Lines.join(" | ").toStdString();
        input.Key(TXInput::Return);
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog ") && semiLog(l); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        KeepShot(run, "e2e_chartwork_semilog.png");
        run.WaitFor([](const QStringList& l) { return LabelRowsOf(l, WorkSymbol).size() >= 3; });
        const qsizetype labels = LabelRowsOf(run.Lines, WorkSymbol).size();
        EXPECT_GE(labels * 2, linear) << labels << " semi-logarithmic labels, " << linear << " linear";
        ASSERT_TRUE(E2ESaveWorkspace(run, input));
        const TProgramEnd end = run.Exit(input);
        EXPECT_TRUE(end.Clean() || end.OnlyTheCheckerFailed()) << end.Describe();
    }
    E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    ASSERT_TRUE(again.WaitForChartReady(WorkSymbol)) << again.Lines.join(" | ").toStdString();
    KeepShot(again, "e2e_chartwork_semilog_after_restart.png");
    EXPECT_TRUE(semiLog(again.Lines))
        << again.Lines.filter(QRegularExpression("^(chart|semilog) ")).join(" | ").toStdString();
    EXPECT_TRUE(again.Stop(input));
}

// Right after a start: a click on the chart, the tool's button on the
// drawing bar, a click in the chart: the first placement places the tool.
TEST(EndToEnd, ChartWorkE2ETheFirstPlacementAfterAStartPlacesTheTool)
{
    E2E_DISPLAY(x, input);
    const TWindowManager wm(x);
    if (!wm.Running())
        GTEST_SKIP() << "no window manager (openbox) here";
    const TTempFolder home("hv-e2e-chartwork-first-tool");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(WorkSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const QRect chart = WorkWindowPlace(run.Lines, "TfrmChart");
    ASSERT_FALSE(chart.isEmpty()) << run.Lines.join(" | ").toStdString();
    const QPoint first = chart.center() + QPoint(-60, 20), second = chart.center() + QPoint(40, -30);
    input.Click(first.x(), first.y());
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "tool", "Horizontal Line on")) << run.Lines.join(" | ").toStdString();
    run.Settle();
    input.Click(second.x(), second.y());
    run.Settle();
    input.Move(chart.right() + 40, chart.bottom() + 40);
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return std::any_of(l.begin(), l.end(), [](const QString& s) {
            return s.startsWith("drawtool ") && s.section(' ', 2, 2) == "THorizontalLine";
        });
    })) << run.Lines.filter(QRegularExpression("^(drawtool|activewindow|tool Horizontal) ")).join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_first_tool.png");
    EXPECT_TRUE(run.Stop(input));
}

// The crosshair over a chart with RSI, a Java study and a second symbol in
// a pane of its own: on the rows of three price labels it reads each
// label's value, and its box lists the Java study's line and the second
// symbol's bar.
TEST(EndToEnd, ChartWorkE2ETheCrosshairReadsLabelsAndListsEveryStudyAndSymbol)
{
#ifndef HV_JAVA_TEST_CLASSES
    GTEST_SKIP() << "built without the Java test classes or a Java runtime";
#else
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-crosshair");
    const fs::path java = fs::path(home.Path()) / "data" / "Java";
    fs::create_directories(java);
    fs::copy_file(fs::path(HV_JAVA_TEST_CLASSES) / "SmaStudy.class", java / "SmaStudy.class");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(WorkSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    // The chart window maximised by a double click on its title, so that
    // each of its panes has room for labels.
    const QRect window = WorkWindowPlace(run.Lines, "TfrmChart");
    ASSERT_FALSE(window.isEmpty()) << run.Lines.join(" | ").toStdString();
    input.Click(window.center().x(), window.top() + 8);
    input.Click(window.center().x(), window.top() + 8);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return PanesOf(l, WorkSymbol).State == "maximized"; }))
        << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(PlaceStudy(run, input, WorkSymbol, "rsi", "RSI")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(PlaceStudy(run, input, WorkSymbol, "smas", "SmaStudy")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Insert", {"Insert Symbol..."}));
    ASSERT_TRUE(E2EClickPlaced(run, input, "item", "SideBar MetaStock")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(E2EClickPlaced(run, input, "item", "TreeList Composite 500 Index"))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
    static const QRegularExpression properties("^dialog .*Properties$");
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !l.filter(properties).isEmpty(); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && PanesOf(l, WorkSymbol).Heights.size() == 3;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Cross Hair"}));
    run.Settle();
    // The labels of the RSI pane, the second from the top, once laid out.
    QList<QPair<double, int>> labels;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        labels = PaneLabelsOf(l, WorkSymbol, 1);
        return labels.size() >= 3;
    })) << run.Lines.join(" | ").toStdString();
    const TPlotWalk walk = PlotWalkOf(run.Lines, WorkSymbol);
    ASSERT_GT(walk.Xs.size(), 2) << run.Lines.join(" | ").toStdString();
    const int plotX = walk.Xs[walk.Xs.size() / 2];
    const QRect chartWindow = WorkWindowPlace(run.Lines, "TfrmChart");
    QString before;
    for (const auto& [value, row] : {labels.first(), labels[labels.size() / 2], labels.last()}) {
        SCOPED_TRACE(value);
        input.Move(plotX, row);
        run.Settle();
        // The hint of the new row: the one before reads another value.
        QStringList hint;
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
            hint = HintOf(l, WorkSymbol);
            return hint.size() > 2 && hint[1] != before;
        })) << run.Lines.join(" | ").toStdString();
        before = hint[1];
        KeepShot(run, "e2e_chartwork_crosshair.png");
        // The label's value, with as many decimals as the bar's close.
        const QString read = hint[1].mid(QStringLiteral("Value: ").size());
        EXPECT_EQ(read.toDouble(), value) << hint.join(" | ").toStdString();
        const QString close = hint.filter(QRegularExpression("^   C: ")).value(0);
        EXPECT_EQ(read.section('.', 1).size(), close.section('.', 1).size()) << hint.join(" | ").toStdString();
        EXPECT_EQ(hint.filter(QRegularExpression("^   Average: \\d")).size(), 1) << "the Java study's line";
        EXPECT_TRUE(hint.contains("IDX500")) << "the second symbol: " << hint.join(" | ").toStdString();
        const QRect at = MainWindowE2EPlace(run.Lines.filter(QRegularExpression("^hintat ")), "hintat ");
        EXPECT_TRUE(chartWindow.contains(at)) << "the box inside the chart window";
    }
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Arrow"}));
    EXPECT_TRUE(run.Stop(input));
#endif
}

// The keys of commands only the chart's context menu shows, under a window
// manager: Ctrl+Shift+F2 opens the chart report and Ctrl+F4 closes it, its
// chart active again; on a chart with two strategies Ctrl+Shift+O and
// Strategy Report ask which one and act on the one picked, and the
// crosshair lists both strategies, the second with its averages' values.
TEST(EndToEnd, ChartWorkE2EContextMenuCommandsByTheirKeysAndTheStrategyChoices)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartwork-keys");
    RegisterExtendedStudies();
    for (const char* name : {"Breakout", "Wide"})
        StoreStrategyBeforeStart(home.Path(), [name](TStrategy& strategy) {
            strategy.SetStrategyName(name);
            TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
            rule->SetEventTypes(etBuy | etSell);
            rule->ParamByName("Periods")->SetNumber(std::strcmp(name, "Wide") == 0 ? 40 : 20);
            if (std::strcmp(name, "Wide") == 0)
                strategy.AddRule(*FindIndicatorClass("TMA2Indicator"))->SetEventTypes(etBuy | etSell);
        });
    const TWindowManager wm(x);
    if (!wm.Running() || !fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "no window manager (openbox) or xdotool here";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(WorkSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    for (const QString name : {"Breakout", "Wide"}) {
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, WorkSymbol, "Insert Strategy...", [&](const QStringList& l) {
            return HasLineStartingWith(l, "item trvStrategy " + name + " ");
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(E2EClickPlaced(run, input, "item", "trvStrategy " + name));
        run.Settle();
        ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }))
            << run.Lines.join(" | ").toStdString();
    }
    const auto chartActive = [](const QStringList& l) { return HasLineStartingWith(l, "activewindow TfrmChart "); };
    // Keys pressed in the window of a class, made the active one by a click
    // on its title (the window manager then gives the main window the
    // keyboard), asked again while a loaded machine drops them.
    const auto press = [&](const QString& windowClass, const QString& keys,
                           const std::function<bool(const QStringList&)>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                E2ERetry(keys.toStdString());
            const QRect window = WorkWindowPlace(run.Lines, windowClass);
            input.Click(window.center().x(), window.top() + 8);
            run.Settle();
            E2EXTool(x, "/usr/bin/xdotool", {"key", keys});
            if (run.WaitFor(done, E2ERetryMs))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(run.WaitFor(chartActive)) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(press("TfrmChart", "ctrl+shift+F2", [](const QStringList& l) {
        return HasLineStartingWith(l, "activewindow TChartReportForm ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_report_by_key.png");
    // Open anyway, so that its key to close it is tried whatever came of
    // the key to open it.
    if (!HasLineStartingWith(run.Lines, "window TChartReportForm ")) {
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, WorkSymbol, "Chart Report", [](const QStringList& l) {
            return HasLineStartingWith(l, "window TChartReportForm ");
        }));
    }
    EXPECT_TRUE(press("TChartReportForm", "ctrl+F4", [&](const QStringList& l) {
        return !HasLineStartingWith(l, "window TChartReportForm ") && chartActive(l);
    })) << run.Lines.filter(QRegularExpression("^(window|activewindow) ")).join(" | ").toStdString();

    EXPECT_TRUE(press("TfrmChart", "ctrl+shift+o", [](const QStringList& l) {
        return ShowsDialog(l, "Optimize Strategy");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_optimiser_choice.png");
    ASSERT_TRUE(E2EClickPlaced(run, input, "item", "lstStrategies Wide")) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsDialog(l, "Strategy Optimization") && l.contains("dialoglabel lblStrategy Wide");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_optimiser_named.png");
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnNext"));
    run.Settle();
    KeepShot(run, "e2e_chartwork_optimiser_parameters.png");
    input.Key(0xFF1B); // Escape
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // The crosshair over the chart lists both strategies at every bar it
    // crosses, Wide with the two averages of its moving-average rule.
    ASSERT_TRUE(run.WaitFor(chartActive)) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Cross Hair"}));
    run.Settle();
    const TPlotWalk walk = PlotWalkOf(run.Lines, WorkSymbol);
    ASSERT_GT(walk.Xs.size(), 8) << run.Lines.join(" | ").toStdString();
    QString before;
    for (qsizetype i : {walk.Xs.size() / 4, walk.Xs.size() / 3, walk.Xs.size() / 2}) {
        input.Move(walk.Xs[i], walk.Y);
        run.Settle();
        QStringList hint;
        const bool shown = run.WaitFor([&](const QStringList& l) {
            hint = HintOf(l, WorkSymbol);
            return !hint.isEmpty() && hint[0] != before;
        });
        KeepShot(run, "e2e_chartwork_crosshair_strategies.png");
        ASSERT_TRUE(shown) << run.Lines.join(" | ").toStdString();
        before = hint[0];
        const std::string listed = hint.join(" | ").toStdString();
        EXPECT_TRUE(hint.contains("   Breakout")) << listed;
        EXPECT_TRUE(hint.contains("   Wide")) << listed;
        EXPECT_TRUE(hint.contains("      Mov Avg 2 Lines")) << listed;
        EXPECT_EQ(hint.filter(QRegularExpression("^         Line [12]: \\d")).size(), 2) << listed;
    }
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Arrow"}));
    run.Settle();

    // Strategy Report asks the same way, and the report is the one picked.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, WorkSymbol, "Strategy Report", [](const QStringList& l) {
        return ShowsDialog(l, "Strategy Report");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_report_choice.png");
    ASSERT_TRUE(E2EClickPlaced(run, input, "item", "lstStrategies Wide")) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EClickPlaced(run, input, "control", "btnOk"));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(l, "activewindow TfrmStratReport Strategy reports - Wide (");
    })) << run.Lines.filter(QRegularExpression("^(window|activewindow|dialog) ")).join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chartwork_report_named.png");

    EXPECT_TRUE(run.Stop(input));
}
#endif
