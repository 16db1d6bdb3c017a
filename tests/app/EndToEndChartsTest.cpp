// The chart window's study tools as a user reaches them under a real X
// server: a show-me study, a paint bar and a Java study from the user's
// Java folder, each placed from Insert Analysis Tools.
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QStringList>

#include <filesystem>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

namespace fs = std::filesystem;

// The studies the report lists on the chart of symbol: "class name".
QStringList StudiesOf(const QStringList& lines, const QString& symbol)
{
    QStringList studies;
    for (const QString& l : lines) {
        const QString chart = l.section(' ', 1, 1);
        if (l.startsWith("study ") && (chart == symbol || chart.endsWith("|" + symbol)))
            studies << l.section(' ', 2);
    }
    return studies;
}

bool ClickControl(TLiveProgramRun& run, TXInput& input, const QString& control)
{
    const QRect r = MainWindowE2EPlace(run.Lines, "control " + control + " ");
    if (r.isEmpty())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

// Where the report places the first row of a dialog's list.
QRect FirstRowOf(const QStringList& lines, const QString& list)
{
    return MainWindowE2EPlace(lines, "item " + list + " ");
}

// Opens Insert Analysis Tools on the chart and clicks the tab of page.
bool OpenInsertPage(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& page,
                    const QString& list)
{
    if (!ChartDialogsOpenUntil(run, input, symbol, "Insert Analysis Tools...",
                               [](const QStringList& l) { return ShowsDialog(l, "Insert Analysis Tools"); }))
        return false;
    run.Settle();
    const QRect tab = MainWindowE2EPlace(run.Lines, "tab " + page + " ");
    if (tab.isEmpty())
        return false;
    MainWindowE2EClick(input, tab);
    return run.WaitFor([&](const QStringList& l) { return !FirstRowOf(l, list).isEmpty(); }, 30000);
}

// Confirms the properties dialog a new study shows, then waits until no
// dialog is left and the chart lists one study more.
bool ConfirmNewStudy(TLiveProgramRun& run, TXInput& input, const QString& symbol, qsizetype before)
{
    if (!run.WaitFor([](const QStringList& l) {
            return std::any_of(l.begin(), l.end(),
                               [](const QString& s) { return s.startsWith("dialog ") && s.endsWith(" Properties"); });
        }))
        return false;
    run.Settle();
    input.Key(TXInput::Return);
    return run.WaitFor([&](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && StudiesOf(l, symbol).size() > before;
    });
}

} // namespace

TEST(EndToEnd, ChartsE2EShowMePaintBarAndJavaStudyFromInsertAnalysisTools)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-charts");
#ifdef HV_JAVA_TEST_CLASSES
    // The user's Java folder holds a compiled study.
    const fs::path java = fs::path(home.Path()) / "data" / "Java";
    fs::create_directories(java);
    fs::copy_file(fs::path(HV_JAVA_TEST_CLASSES) / "SmaStudy.class", java / "SmaStudy.class");
#endif
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return ChartOf(l, symbol).Bars > 1000 && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString()
        << run.Output.toStdString();
    run.Settle();

    // The "SmartDots" page: its first show-me study.
    qsizetype before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "SmartDots", "trvShowMe")) << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_smartdots_page.png");
    MainWindowE2EClick(input, FirstRowOf(run.Lines, "trvShowMe"));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();

    // The "Highlighter" page: its first paint bar.
    before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "Highlighter", "trvPaintBar"))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_highlighter_page.png");
    MainWindowE2EClick(input, FirstRowOf(run.Lines, "trvPaintBar"));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_show_me_and_paint_bar.png");

#ifdef HV_JAVA_TEST_CLASSES
    // The Java study among the studies, found by typing its name.
    before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "Indicators", "trvIndicator"))
        << run.Lines.join(" | ").toStdString();
    for (unsigned long key : {0x73UL, 0x6dUL, 0x61UL, 0x73UL}) // "smas"
        input.Key(key);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "item trvIndicator SmaStudy "); }))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_java_listed.png");
    input.Key(TXInput::Return);
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(StudiesOf(run.Lines, symbol).contains("TJavaIndicator SmaStudy"))
        << StudiesOf(run.Lines, symbol).join(", ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_java_study.png");
#endif
    EXPECT_TRUE(run.Stop(input));
}
#endif
