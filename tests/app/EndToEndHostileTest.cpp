// The program under X against hostile data-server modes that reach its
// windows: book levels far beyond any depth, a flood of long news into every
// news window with bodies of 10 MB in one line, and headlines, ticks and
// snapshots dated NaN, infinite, 0 or past the year 9999. In each the
// program keeps running and answering, and ends when told to.
#include "tests/app/EndToEnd.h"

#include "apiclient/corvapi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

// The count of the first line starting with prefix, the word at index after it.
int FieldOf(const QStringList& lines, const QString& prefix, int index)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).split(' ').value(index).toInt();
    return -1;
}

// Times in ms as texts, for a message.
QStringList MsTexts(const std::vector<qint64>& times)
{
    QStringList texts;
    for (const qint64 ms : times)
        texts << QString::number(ms);
    return texts;
}

// The program's clock keeps moving for a few seconds.
bool KeepsAnswering(TProgramRun& program)
{
    QStringList seen;
    E2EPoll(
        [&] {
            if (!program.Running())
                return true;
            const QString clock = program.Report().filter("status pnlDateTime").join("");
            if (!clock.isEmpty() && !seen.contains(clock))
                seen << clock;
            return seen.size() >= 4;
        },
        E2EStepMs);
    return program.Running() && seen.size() >= 4;
}

// Logged in, the first workspace's windows made, no dialog up; the pointer
// then rests on the main window's status bar, so keys reach the program.
void UpAndFocused(TProgramRun& program, TXInput& input, QStringList& lines)
{
    ASSERT_TRUE(WaitWhileRunning(
        program, lines,
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && !HasLineStartingWith(l, "dialog ") &&
                   HasLineStartingWith(l, "window TTimeSaleForm");
        },
        E2EStartMs))
        << lines.join(" | ").toStdString() << program.Output.toStdString();
    program.Settle();
    const QStringList geometry =
        lines.filter(QRegularExpression("^geometry ")).value(0).mid(9).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(geometry.size(), 4) << lines.join(" | ").toStdString();
    input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
    program.Settle();
}

// ---- market depth

struct TDepthCase {
    const char* Name;
    const char* Position;
};

void PrintTo(const TDepthCase& c, std::ostream* out)
{
    *out << c.Position;
}

class HostileDepthPosition : public ::testing::TestWithParam<TDepthCase> {};

// The first workspace's depth window gets, with every round of ticks, a
// level at a position no book has: it is dropped (journalled once), the
// book keeps its rows and the program its memory.
TEST_P(HostileDepthPosition, ALevelBeyondTheDepthIsDroppedAndTheProgramGoesOn)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    E2EJudgeEnd("the run with a level beyond the depth", [&](TProgramEnd& end) {
        TProgramRun program(x, QString("--depth-position ") + GetParam().Position, {}, true);
        QStringList lines;
        ASSERT_TRUE(WaitWhileRunning(
            program, lines,
            [](const QStringList& l) {
                return l.contains("status ConnectPane Connected") &&
                       GridOf(l, "TMarketBookForm", "TreeList").Filled > 0 && JournalSays(l, "beyond the book's");
            },
            E2EStartMs))
            << "the depth window did not fill, or the level was not journalled; the report: "
            << lines.join(" | ").toStdString() << "\noutput:\n"
            << program.Output.toStdString();
        const long kb = program.ProgramKb();
        EXPECT_TRUE(KeepsAnswering(program)) << program.Output.toStdString();
        lines = program.Report();
        EXPECT_LE(GridOf(lines, "TMarketBookForm", "TreeList").Rows, 100) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression("^journal .*beyond the book's")).size(), 1) << "journalled once";
        const long grownKb = program.ProgramKb() - kb;
        E2EFigure("memory the program grew by", grownKb / 1024.0, "MB");
        EXPECT_LT(grownKb, 300 * 1024) << "memory grew from " << kb << " kB";
        end = program.Terminate();
    });
}

INSTANTIATE_TEST_SUITE_P(Positions, HostileDepthPosition,
                         ::testing::Values(TDepthCase{"Int32Max", "2147483647"}, TDepthCase{"Million", "1000000"}),
                         [](const ::testing::TestParamInfo<TDepthCase>& i) { return std::string(i.param.Name); });

// ---- a storm of book levels, a long option chain

// The program's picture of the screen now, kept beside the programs.
void KeepPicture(TProgramRun& program, const char* name)
{
    program.Picture();
    const QString kept =
        QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / name).string());
    QFile::remove(kept);
    QFile::copy(program.Shot, kept);
}

// The report's first row of the first window of a class's grid.
QString FirstRowOf(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    for (const QString& l : WindowLines(lines, windowClass))
        if (l.startsWith("firstrow " + grid + " "))
            return l.mid(QString("firstrow " + grid + " ").size());
    return {};
}

// ---- a book deeper than may wait for the window

// The depth window's book, as the report shows it: a first deep part (60
// rows), then five seconds later thousands of levels more, past what may
// wait for the window. Asked for again, the server sends the plain book of
// ten rows: the window shows it alone, none of the deep book's rows. When
// the server sends the deep book again, the book is given up and the window
// says so where the book was, with its rows empty.
struct TDeepCase {
    const char* Name;
    const char* Server;
    bool GivenUp;
};

void PrintTo(const TDeepCase& c, std::ostream* out)
{
    *out << c.Server;
}

class HostileDeepBook : public ::testing::TestWithParam<TDeepCase> {};

TEST_P(HostileDeepBook, ABookPastTheCeilingLeavesNoRowsBehindAndIsGivenUpWhenItComesSoAgain)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run with a book past the ceiling", [&](TProgramEnd& end) {
        TProgramRun program(x, GetParam().Server, {}, true);
        QStringList lines;
        ASSERT_TRUE(WaitWhileRunning(
            program, lines, [](const QStringList& l) { return GridOf(l, "TMarketBookForm", "TreeList").Rows >= 60; },
            E2EStartMs))
            << "the deep book's first part did not show; the report: " << lines.join(" | ").toStdString()
            << "\noutput:\n"
            << program.Output.toStdString();
        KeepPicture(program, "e2e_hostile_deep_book_before.png");
        const auto ended = [&](const QStringList& l) {
            const TGridLine book = GridOf(l, "TMarketBookForm", "TreeList");
            if (GetParam().GivenUp)
                return JournalSays(l, "no longer asked for") && book.Filled == 0 &&
                       HasLineStartingWith(l, "depthnote ");
            return JournalSays(l, "it was dropped and asked for again") && book.Rows == 10 && book.Filled == 60;
        };
        EXPECT_TRUE(WaitWhileRunning(program, lines, ended, E2EStepMs))
            << "the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
            << program.Output.toStdString();
        // A while later it is so still: nothing of the old book comes back,
        // and a book given up is not asked for again.
        EXPECT_TRUE(KeepsAnswering(program));
        lines = program.Report();
        EXPECT_TRUE(ended(lines)) << lines.join(" | ").toStdString();
        if (GetParam().GivenUp) {
            EXPECT_EQ(lines.filter(QRegularExpression("^journal .*no longer asked for")).size(), 1);
            EXPECT_TRUE(
                lines.filter(QRegularExpression("^depthnote "))
                    .value(0)
                    .contains(
                        "came with more levels than this window can take, also when asked for again; it is no longer "
                        "asked for."))
                << lines.join(" | ").toStdString();
        }
        KeepPicture(program, GetParam().GivenUp ? "e2e_hostile_deep_book_given_up.png"
                                                : "e2e_hostile_deep_book_asked_again.png");
        end = program.Terminate();
    });
}

INSTANTIATE_TEST_SUITE_P(Books, HostileDeepBook,
                         ::testing::Values(TDeepCase{"DeepOnce", "--deep-book 5000 --deep-books 1", false},
                                           TDeepCase{"DeepAlways", "--deep-book 5000", true}),
                         [](const ::testing::TestParamInfo<TDeepCase>& i) { return std::string(i.param.Name); });

// The longest the program's clock stood still since the watch began, of the
// program's own doing (the report is written on the GUI thread, so a busy
// GUI stops it too).
class TClockWatch {
public:
    explicit TClockWatch(const TProgramRun& program) : FProgram(program) { FWatch.start(); }
    // Takes the clock of a report read now.
    void Look(const QStringList& lines) { FStill.Look(lines, FProgram.Sched()); }
    // Goes on watching for ms more.
    void WatchFor(TProgramRun& program, int ms)
    {
        QElapsedTimer more;
        more.start();
        while (more.elapsed() < ms && program.Running()) {
            Look(program.Report());
            E2EPause(100);
        }
    }
    qint64 Longest() const { return FStill.Longest(); }
    void Print(const std::string& what) const { FStill.Print(what); }
    qint64 Watched() const { return FWatch.elapsed(); }

private:
    const TProgramRun& FProgram;
    QElapsedTimer FWatch;
    TClockStill FStill;
};

// The depth window's book is stormed with levels at a price no book has, far
// faster than the program takes them; the server then sends a reset and its
// whole book. The window ends showing the server's book, not the storm's,
// and the journal tells of the dropping once. Then an option chain of 50,000
// rows, nearly all over the account's symbol limit: from the moment it is
// asked for, while its rows come and for 15 s after, the program's clock
// never stands still for 4 s.
TEST(HostileStorms, ADepthStormEndsInTheServersBookAndALongOptionChainLeavesTheProgramAnswering)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run under a depth storm and a long chain", [&](TProgramEnd& end) {
        TProgramRun program(x, "--book-storm 1500000 --chain-rows 50000 --tick-ms 2000", {}, true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        const QString storm = "7777"; // the price of the storm's levels
        ASSERT_TRUE(WaitWhileRunning(
            program, lines,
            [&](const QStringList& l) {
                const QString first = FirstRowOf(l, "TMarketBookForm", "TreeList");
                return JournalSays(l, "faster than it could be taken") && !first.isEmpty() && !first.contains(storm);
            },
            E2EFloodMs))
            << "the depth window shows the storm's levels, or the dropping was not journalled; the report: "
            << lines.join(" | ").toStdString() << "\noutput:\n"
            << program.Output.toStdString();
        KeepPicture(program, "e2e_hostile_depth_after_storm.png");
        EXPECT_EQ(lines.filter(QRegularExpression("^journal .*faster than it could be taken")).size(), 1)
            << "journalled once";

        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&Window", {"Window List", "Quotes"}))
            << program.Report().join(" | ").toStdString();
        program.Settle();
        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&Edit", {"Create", "Option Chain"}))
            << program.Report().join(" | ").toStdString();
        // The clock is watched from the moment the chain is asked for, while
        // its rows come and for 15 s after.
        TClockWatch clock(program);
        ASSERT_TRUE(WaitWhileRunning(
            program, lines,
            [&](const QStringList& l) {
                clock.Look(l);
                return GridOf(l, "TOptionChainForm", "grdMain").Rows >= 1000;
            },
            E2EFloodMs))
            << lines.join(" | ").toStdString() << program.Output.toStdString();
        E2EFigure("seconds the chain's first 1,000 rows took", clock.Watched() / 1000.0, "s");
        clock.WatchFor(program, 15000);
        clock.Print("longest the program's clock stood still from the chain's ask on");
        EXPECT_LT(clock.Longest(), 4000) << "the program stood still (ms)";
        KeepPicture(program, "e2e_hostile_long_option_chain.png");
        // One warning of the symbol limit, which the user closes: the box
        // took the keyboard as it opened, so Return answers it.
        lines = program.Report();
        EXPECT_EQ(lines.filter(QRegularExpression("^dialog OnLine")).size(), 1) << lines.join(" | ").toStdString();
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return l.contains("dialogfocus OnLine");
        })) << lines.join(" | ").toStdString();
        input.Key(TXInput::Return);
        EXPECT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return !HasLineStartingWith(l, "dialog ");
        })) << lines.join(" | ").toStdString();
        end = program.Terminate();
    });
}

// ---- news

constexpr unsigned long Escape = 0xFF1B;

// Where the report places a window of the class on the screen.
QRect WindowAt(const QStringList& lines, const QString& windowClass)
{
    for (const QString& l : WindowLines(lines, windowClass))
        if (l.startsWith("windowat ")) {
            const QStringList f = l.split(' ');
            if (f.size() == 5)
                return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
    return {};
}

// Opens each news window of the News menu in turn, the next once the one
// before is up: keys sent while a window is being made can be lost.
void OpenNewsWindows(TProgramRun& program, TXInput& input, const QStringList& entries, const QStringList& classes)
{
    QStringList lines;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {entries[i]}))
            << program.Report().join(" | ").toStdString();
        ASSERT_TRUE(WaitWhileRunning(program, lines, [&](const QStringList& l) {
            return HasLineStartingWith(l, "window " + classes[i] + " ") && !HasLineStartingWith(l, "popup");
        })) << lines.join(" | ").toStdString();
        program.Settle();
    }
}

// How long after clickMs the open pop-up menu of the report was first
// painted, to the millisecond however late the report is written or read;
// fallbackMs when the report does not tell it.
qint64 MenuPaintedAfter(const QStringList& lines, qint64 clickMs, qint64 fallbackMs)
{
    for (const QString& l : lines)
        if (l.startsWith("popuppainted ")) {
            const qint64 painted = l.mid(13).toLongLong();
            return painted >= clickMs ? painted - clickMs : fallbackMs;
        }
    return fallbackMs;
}

// How long a menu takes to open after a click on its title until it is
// painted with its entry item, in ms; -1 when it never opens. It is closed
// again. look sees every report read meanwhile.
qint64 MenuOpensInMs(TProgramRun& program, TXInput& input, const QString& menu, const QString& item,
                     const std::function<void(const QStringList&)>& look = {})
{
    const QRect title = PlaceOf(program.Report(), "menutitle", menu);
    if (title.isNull())
        return -1;
    auto report = [&] {
        const QStringList lines = program.Report();
        if (look)
            look(lines);
        return lines;
    };
    QElapsedTimer took;
    took.start();
    const qint64 clickMs = E2ESteadyMs();
    input.Click(title.center().x(), title.center().y());
    const bool opened = E2EPoll([&] { return HasLineStartingWith(report(), "popupitem " + item + " "); }, E2EStepMs);
    const qint64 ms = MenuPaintedAfter(program.Report(), clickMs, took.elapsed());
    input.Key(Escape);
    E2EPoll([&] { return !HasLineStartingWith(report(), "popup"); }, E2EStepMs);
    return opened ? ms : -1;
}

// The length of a window's body pane text; -1 when it shows none.
int BodyLengthOf(const QStringList& lines, const QString& windowClass)
{
    for (const QString& l : WindowLines(lines, windowClass))
        if (l.startsWith("text memBody "))
            return l.mid(13).toInt();
    return -1;
}

// ---- a flood of full books

struct TFloodEnd {
    const char* Name;
    bool ByExit; // File > Exit, else a termination request
};

void PrintTo(const TFloodEnd& e, std::ostream* out)
{
    *out << e.Name;
}

class HostileBookFlood : public ::testing::TestWithParam<TFloodEnd> {};

// The first workspace's depth window gets 20,000 full books (ten levels a
// side, new volumes in each) a second for a minute, as one busy book of a
// fast market may: the program grows by under 200 MB, its clock never
// stands still for 2 s, its File menu opens within a second, the window
// shows a whole book, and File > Exit or a termination request ends the
// program within 10 s with status 0.
TEST_P(HostileBookFlood, AMinuteOfFullBooksLeavesTheProgramBoundedAnsweringAndEndingWhenTold)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run under a flood of full books", [&](TProgramEnd& end) {
        TProgramRun program(x, "--book-flood 20000", {}, true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        // Watched from the moment the first workspace is loaded (its charts
        // drawn, the depth window showing a whole book) and the program has
        // taken the input given so far: what follows is the flood's doing.
        ASSERT_TRUE(WaitWhileRunning(program, lines,
                                     [](const QStringList& l) {
                                         const TChartShows chart = ShowsOf(l, "ALPH");
                                         return chart.Bars > 0 && chart.State.isEmpty() &&
                                                GridOf(l, "TMarketBookForm", "TreeList").Filled >= 60;
                                     }))
            << "the workspace did not load or the depth window shows no whole book; the report: "
            << lines.join(" | ").toStdString();
        ASSERT_TRUE(program.Settle());
        const long startKb = program.ProgramKb();
        const int startBooks = program.ServerCount("books");
        TClockWatch clock(program);
        std::vector<qint64> opened;
        QElapsedTimer flood;
        flood.start();
        while (flood.elapsed() < 60000 && program.Running()) {
            clock.WatchFor(program, 4000);
            opened.push_back(
                MenuOpensInMs(program, input, "&File", "Exit", [&](const QStringList& l) { clock.Look(l); }));
        }
        ASSERT_TRUE(program.Running()) << program.Output.toStdString();
        // What the program took, as the server makes the books as it reads them.
        E2EFigure("full books the program took a second",
                  (program.ServerCount("books") - startBooks) * 1000.0 / double(flood.elapsed()), "books/s");
        const long grownKb = program.ProgramKb() - startKb;
        E2EFigure("memory the program grew by in a minute of full books", grownKb / 1024.0, "MB");
        clock.Print("longest the program's clock stood still under the books");
        const QStringList times = MsTexts(opened);
        ASSERT_FALSE(opened.empty());
        E2EFigure("longest ms the File menu took to open", double(*std::max_element(opened.begin(), opened.end())),
                  "ms");
        EXPECT_LT(grownKb, 200 * 1024) << "kB the program grew from " << startKb;
        EXPECT_LT(clock.Longest(), 2000) << "the program stood still (ms)";
        for (const qint64 ms : opened)
            EXPECT_TRUE(ms >= 0 && ms < 1000) << "ms the File menu took to open: " << times.join(" ").toStdString();
        lines = program.Report();
        EXPECT_EQ(GridOf(lines, "TMarketBookForm", "TreeList").Filled, 60) << lines.join(" | ").toStdString();
        KeepPicture(program, "e2e_hostile_book_flood.png");

        end = GetParam().ByExit ? program.Exit(input) : program.Terminate();
        E2EFigure("ms the program took to end", double(end.Ms), "ms");
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, HostileBookFlood,
                         ::testing::Values(TFloodEnd{"FileExit", true}, TFloodEnd{"Termination", false}),
                         [](const ::testing::TestParamInfo<TFloodEnd>& i) { return std::string(i.param.Name); });

// ---- a flood of trades

// How long the File menu takes to be painted open after a click on its
// title, less the share of its GUI thread's wait for a core that other
// programs can have caused meanwhile (as the clock watch excuses it): what
// the program itself held the menu up, in ms; -1 when it never opens.
// excusedMs gets what was excused. It is closed again.
qint64 FileMenuHeldMs(TProgramRun& program, TXInput& input, qint64& excusedMs)
{
    const QRect title = PlaceOf(program.Report(), "menutitle", "&File");
    if (title.isNull())
        return -1;
    QElapsedTimer took;
    took.start();
    const TSchedSample atClick = program.Sched();
    const qint64 clickMs = E2ESteadyMs();
    input.Click(title.center().x(), title.center().y());
    const bool opened = E2EPoll([&] { return HasLineStartingWith(program.Report(), "popupitem Exit "); }, E2EStepMs);
    const qint64 ms = MenuPaintedAfter(program.Report(), clickMs, took.elapsed());
    excusedMs = TClockStill::Excusable(atClick, program.Sched()) / 1000000;
    input.Key(Escape);
    E2EPoll([&] { return !HasLineStartingWith(program.Report(), "popup"); }, E2EStepMs);
    return opened ? std::max<qint64>(0, ms - excusedMs) : -1;
}

// Trades to every tick listener as fast as the connection takes them, one in
// fifty a second late, as a busy feed's come nearly in order: for half a
// minute the File menu opens within a second of the program's own time each
// time it is clicked while the tick chart follows the trades, and File > Exit
// ends the program within 10 s.
// The empty future slots a chart keeps after its last bar.
constexpr int TickChartMargin = 10;

TEST(HostileTickFlood, TradesAsFastAsTheConnectionTakesThemLeaveTheMenuAnsweringAndExitInTime)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run under a flood of trades", [&](TProgramEnd& end) {
        TProgramRun program(x, "--tick-stream 20000 --tick-stream-late 50", {}, true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        ASSERT_TRUE(WaitWhileRunning(program, lines,
                                     [](const QStringList& l) {
                                         const TChartShows chart = ShowsOf(l, "ALPH");
                                         return chart.Bars > 0 && chart.State.isEmpty();
                                     }))
            << "the tick chart did not load; the report: " << lines.join(" | ").toStdString();
        ASSERT_TRUE(program.Settle());
        const int startBars = ShowsOf(program.Report(), "ALPH").Bars;
        const long startKb = program.ProgramKb();
        std::vector<qint64> opened, excused;
        QElapsedTimer flood;
        flood.start();
        while (flood.elapsed() < 30000 && program.Running()) {
            excused.push_back(0);
            opened.push_back(FileMenuHeldMs(program, input, excused.back()));
            E2EPause(1000);
        }
        ASSERT_TRUE(program.Running()) << program.Output.toStdString();
        lines = program.Report();
        const int bars = ShowsOf(lines, "ALPH").Bars;
        E2EFigure("trades the tick chart took a second", (bars - startBars) * 1000.0 / double(flood.elapsed()),
                  "trades/s");
        E2EFigure("memory the program grew by under the trades", (program.ProgramKb() - startKb) / 1024.0, "MB");
        QStringList times;
        for (size_t i = 0; i < opened.size(); ++i)
            times << QString("%1 (%2 excused)").arg(opened[i]).arg(excused[i]);
        ASSERT_FALSE(opened.empty());
        const size_t longest = size_t(std::max_element(opened.begin(), opened.end()) - opened.begin());
        E2EFigure("longest ms the program held the File menu up (" + std::to_string(excused[longest]) +
                      " ms excused: the GUI thread stood ready while other programs held the cores)",
                  double(opened[longest]), "ms");
        for (const qint64 ms : opened)
            EXPECT_TRUE(ms >= 0 && ms < 1000)
                << "ms the program held the File menu up: " << times.join(", ").toStdString();
        EXPECT_GT(bars, startBars) << "the tick chart follows the trades; the report: "
                                   << lines.join(" | ").toStdString();
        // The trades end: the tick chart shows its newest bar, with a slot
        // for each bar.
        ASSERT_TRUE(program.QuietServer());
        EXPECT_TRUE(WaitWhileRunning(program, lines,
                                     [&](const QStringList& l) {
                                         const TChartShows chart = ShowsOf(l, "ALPH");
                                         return chart.Last == chart.Slots - 1 &&
                                                chart.Slots == chart.Bars + TickChartMargin;
                                     }))
            << "the tick chart's slots beside its bars; the report: " << lines.join(" | ").toStdString();
        KeepPicture(program, "e2e_hostile_tick_flood.png");
        end = program.Exit(input);
        E2EFigure("ms the program took to end", double(end.Ms), "ms");
    });
}

// ---- floods into every kind of market window

struct TFloodCase {
    const char* Name;
    const char* Options; // the data server's flood
    bool Market;         // two more workspaces with every kind of market window
};

void PrintTo(const TFloodCase& c, std::ostream* out)
{
    *out << c.Name;
}

class HostileFloodWorkspaces : public ::testing::TestWithParam<TFloodCase> {};

// Seconds of each flood: HV_E2E_FLOOD_SECONDS, else 20 (a minute by hand).
int FloodSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("HV_E2E_FLOOD_SECONDS");
    return seconds > 0 ? seconds : 20;
}

// A flood of trades (one in fifty a second late) or of full books, as fast
// as the connection takes them, into the first workspace alone or beside two
// workspaces holding every kind of market window (two times and sales, two
// depth windows with their trades, an option chain, leaders, quotes,
// headlines, a quote ticker) and a tick chart: the File menu opens within a
// second each time, the program's clock never stands still for 2 s, its
// memory grows by under 200 MB, a times-and-sales list keeps a bounded
// number of rows, and File > Exit ends the program within 10 s. The flood
// is watched from the moment the windows show their first rows.
TEST_P(HostileFloodWorkspaces, EveryMarketWindowStaysBoundedAndTheProgramAnswersAndEndsInTime)
{
    E2E_DISPLAY(x, input);
    const TFloodCase& c = GetParam();
    E2EJudgeEnd(std::string("the run under ") + c.Name, [&](TProgramEnd& end) {
        if (c.Market)
            ::setenv("HALVERN_FIRST_WORKSPACES", "market", 1);
        TProgramRun program(x, c.Options, {}, true);
        ::unsetenv("HALVERN_FIRST_WORKSPACES");
        QStringList lines;
        UpAndFocused(program, input, lines);
        const int salesWindows = c.Market ? 5 : 1;
        ASSERT_TRUE(WaitWhileRunning(program, lines,
                                     [&](const QStringList& l) {
                                         const TChartShows chart = ShowsOf(l, "ALPH");
                                         return chart.Bars > 0 && chart.State.isEmpty() &&
                                                l.filter(QRegularExpression("^window TTimeSaleForm ")).size() >=
                                                    salesWindows &&
                                                GridOf(l, "TTimeSaleForm", "TreeList").Rows > 0 &&
                                                (!c.Market || GridOf(l, "TOptionChainForm", "grdMain").Rows > 0);
                                     }))
            << "the workspaces did not load; the report: " << lines.join(" | ").toStdString();
        ASSERT_TRUE(program.Settle());
        const long startKb = program.ProgramKb();
        long peakKb = startKb;
        TClockWatch clock(program);
        std::vector<qint64> opened, excused;
        QElapsedTimer flood;
        flood.start();
        while (flood.elapsed() < FloodSeconds() * 1000 && program.Running()) {
            clock.WatchFor(program, 3000);
            excused.push_back(0);
            opened.push_back(FileMenuHeldMs(program, input, excused.back()));
            peakKb = std::max(peakKb, program.ProgramKb());
            if (opened.size() == 3)
                KeepPicture(program, (std::string("e2e_flood_") + c.Name + ".png").c_str());
        }
        ASSERT_TRUE(program.Running()) << program.Output.toStdString();
        lines = program.Report();
        E2EFigure("memory at the start of the flood", startKb / 1024.0, "MB");
        E2EFigure("memory at its peak", peakKb / 1024.0, "MB");
        clock.Print("longest the program's clock stood still under the flood");
        QStringList times;
        for (size_t i = 0; i < opened.size(); ++i)
            times << QString("%1 (%2 excused)").arg(opened[i]).arg(excused[i]);
        ASSERT_FALSE(opened.empty());
        E2EFigure("longest ms the program held the File menu up",
                  double(*std::max_element(opened.begin(), opened.end())), "ms");
        std::cout << "File menu (ms): " << times.join(", ").toStdString() << "\n";
        for (const qint64 ms : opened)
            EXPECT_TRUE(ms >= 0 && ms < 1000) << "ms the File menu took to open: " << times.join(", ").toStdString();
        EXPECT_LT(clock.Longest(), 2000) << "the program stood still (ms)";
        EXPECT_LT(peakKb - startKb, 200 * 1024) << "kB the program grew from " << startKb;
        EXPECT_LE(GridOf(lines, "TTimeSaleForm", "TreeList").Rows, 20000) << lines.join(" | ").toStdString();
        // The trades end: the tick chart shows its newest bar, with a slot
        // for each bar.
        ASSERT_TRUE(program.QuietServer());
        EXPECT_TRUE(WaitWhileRunning(program, lines,
                                     [&](const QStringList& l) {
                                         const TChartShows chart = ShowsOf(l, "ALPH");
                                         return chart.Bars > 0 && chart.Last == chart.Slots - 1 &&
                                                chart.Slots == chart.Bars + TickChartMargin;
                                     }))
            << "the report: " << lines.join(" | ").toStdString();
        KeepPicture(program, (std::string("e2e_flood_end_") + c.Name + ".png").c_str());
        end = program.Exit(input);
        E2EFigure("ms File > Exit took to end the program", double(end.Ms), "ms");
    });
}

INSTANTIATE_TEST_SUITE_P(
    Floods, HostileFloodWorkspaces,
    ::testing::Values(TFloodCase{"TicksFirstWorkspace", "--tick-stream 20000 --tick-stream-late 50", false},
                      TFloodCase{"TicksEveryMarketWindow", "--tick-stream 20000 --tick-stream-late 50", true},
                      TFloodCase{"BooksFirstWorkspace", "--book-flood 20000", false},
                      TFloodCase{"BooksEveryMarketWindow", "--book-flood 20000", true}),
    [](const ::testing::TestParamInfo<TFloodCase>& i) { return std::string(i.param.Name); });

// An outside program that takes its book levels through the local API far
// slower than a flood of full books brings them (7,000 books a second, each
// level held up a tenth of a millisecond): the program grows little, the
// outside program is never cut off or told an error, and once it cancels,
// no level comes after the answer to a request it sent behind the cancel.
struct TSlowLevels {
    std::atomic<int> Status{1};
    std::atomic<int> Disconnects{0};
    std::atomic<long> Levels{0};
    std::atomic<long> LevelsAtAnswer[2] = {-1, -1}; // at the answers of ids 31, 32
};
TSlowLevels GSlow;

TEST(HostileBookFlood, AnOutsideProgramTakingLevelsSlowlyIsServedBoundedAndItsCancelObeyed)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run with a slow level-2 client under a flood of full books", [&](TProgramEnd& end) {
        TProgramRun program(x, "--book-flood 7000", {}, true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        ASSERT_TRUE(program.Settle());
        GSlow.Status = 1;
        GSlow.Disconnects = 0;
        GSlow.Levels = 0;
        GSlow.LevelsAtAnswer[0] = GSlow.LevelsAtAnswer[1] = -1;
        ::setenv("CORVAPI_PORT", std::to_string(program.ApiPort).c_str(), 1);
        TConnectInfo info{};
        std::strcpy(info.Host, "127.0.0.1");
        info.OnStatus = [](int32_t status) {
            if (GSlow.Status == 1 || status != 0)
                GSlow.Status = status;
        };
        info.OnDisconnected = [] { ++GSlow.Disconnects; };
        info.OnLevel2 = [](const TZykLevel2*, int32_t) {
            ++GSlow.Levels;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        info.OnSymbolInfo = [](const TZykSymbolInfo*, int32_t id) {
            if (id == 31 || id == 32)
                GSlow.LevelsAtAnswer[id - 31] = GSlow.Levels.load();
        };
        TZykHandle api = Zyk_Connect(&info);
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(E2EPoll([&] { return GSlow.Status != 1 || !program.Running(); }, E2EStepMs) && GSlow.Status == 0)
            << "no connection to the local API";
        const long startKb = program.ProgramKb();
        ASSERT_TRUE(Zyk_RequestLevel2(api, "BRVO", 30));
        ASSERT_TRUE(E2EPoll([&] { return GSlow.Levels > 0 || !program.Running(); }, E2EStepMs) && GSlow.Levels > 0);
        // Twenty seconds of the flood, the program's memory looked at each.
        long peakKb = startKb;
        for (int s = 0; s < 20 && program.Running(); ++s) {
            E2EPause(1000);
            peakKb = std::max(peakKb, program.ProgramKb());
        }
        ASSERT_TRUE(program.Running()) << program.Output.toStdString();
        E2EFigure("memory the program grew by with a slow level-2 client under the flood", (peakKb - startKb) / 1024.0,
                  "MB");
        E2EFigure("book levels the slow client took", double(GSlow.Levels), "levels");
        EXPECT_LT(peakKb - startKb, 100 * 1024) << "kB the program grew from " << startKb;

        const long beforeCancel = GSlow.Levels;
        QElapsedTimer cancelled;
        cancelled.start();
        ASSERT_TRUE(Zyk_CancelLevel2(api, "BRVO", 30));
        // A request without a symbol: the program answers it at once, in
        // order behind the cancel.
        ASSERT_TRUE(Zyk_RequestSymbolInfo(api, "", 31));
        ASSERT_TRUE(E2EPoll([&] { return GSlow.LevelsAtAnswer[0] >= 0 || !program.Running(); }, E2EStepMs) &&
                    GSlow.LevelsAtAnswer[0] >= 0)
            << "no answer behind the cancel; levels taken: " << GSlow.Levels << ", " << beforeCancel
            << " at the cancel";
        E2EFigure("ms from the cancel to the answer behind it", double(cancelled.elapsed()), "ms");
        E2EFigure("levels the slow client took after its cancel", double(GSlow.LevelsAtAnswer[0] - beforeCancel),
                  "levels");
        ASSERT_TRUE(Zyk_RequestSymbolInfo(api, "", 32));
        ASSERT_TRUE(E2EPoll([&] { return GSlow.LevelsAtAnswer[1] >= 0 || !program.Running(); }, E2EStepMs) &&
                    GSlow.LevelsAtAnswer[1] >= 0);
        EXPECT_EQ(GSlow.LevelsAtAnswer[1], GSlow.LevelsAtAnswer[0]) << "levels after the cancel was answered";
        EXPECT_EQ(GSlow.Status, 0) << "the outside program was told of an error";
        EXPECT_EQ(GSlow.Disconnects, 0) << "the outside program was cut off";
        Zyk_Disconnect(api);
        end = program.Terminate();
    });
}

// A thousand long headlines a second into every news window at once (the
// ticker, the headlines, the monitor, the manager), every body of 10 MB in
// one line, and a body window opened from the headlines: every window stays
// bounded and shows the long texts cut, the program opens its News menu in
// under 2 s as a rule (the median) and 8 s at worst, grows by under 200 MB,
// its ticker's menu is whole, and a termination request ends it.
TEST(HostileNews, AFloodOfLongNewsIntoEveryNewsWindowLeavesThemBoundedAndTheProgramAnswering)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run under a news flood", [&](TProgramEnd& end) {
        TProgramRun program(x, "--news-flood 50 --news-headline-bytes 20000 --news-body-bytes 10000000", {}, true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        const long startKb = program.ProgramKb();
        // The headlines last, so their rows lie on top.
        OpenNewsWindows(program, input, {"New Ticker Scroll...", "News Monitor", "News Manager", "HeadLines"},
                        {"TNewsScrollForm", "TNewsMonitorForm", "TNewsArchiveForm", "THeadLineForm"});
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return FieldOf(l, "ticker XvScrollLabel tokens ", 0) >= 100 &&
                   FieldOf(l, "grid trvHeadLine rows ", 0) >= 100 && FieldOf(l, "grid trvHeadline rows ", 0) >= 100;
        })) << lines.join(" | ").toStdString();

        // A headline's body opened with a double click, as a user does.
        const QStringList cell = lines.filter(QRegularExpression("^cell trvHeadLine ")).value(0).split(' ');
        ASSERT_EQ(cell.size(), 4) << lines.join(" | ").toStdString();
        // A program busy with the flood may take the two clicks as one: the
        // double click is made again while no body window has come.
        QElapsedTimer clicked;
        ASSERT_TRUE(WaitWhileRunning(program, lines, [&](const QStringList& l) {
            if (!clicked.isValid() ||
                (clicked.elapsed() > E2ERetryMs && !HasLineStartingWith(l, "window TNewsBodyForm "))) {
                if (clicked.isValid())
                    E2ERetry("the double click on a headline");
                input.Click(cell[2].toInt(), cell[3].toInt());
                input.Click(cell[2].toInt(), cell[3].toInt());
                clicked.start();
            }
            return BodyLengthOf(l, "TNewsBodyForm") > 0;
        })) << lines.join(" | ").toStdString();
        program.Settle();

        // The flood goes on for twenty seconds while the menus are used.
        QElapsedTimer flood;
        flood.start();
        std::vector<qint64> opened;
        while (flood.elapsed() < 20000 && program.Running()) {
            const qint64 ms = MenuOpensInMs(program, input, "&News", "News Monitor");
            ASSERT_GE(ms, 0) << "the News menu did not open: " << program.Report().join(" | ").toStdString();
            opened.push_back(ms);
            E2EPause(1500);
        }
        // Under 2 s as a rule, the report's quarter-second lag in it; a sanitized
        // program on a loaded machine may take a few seconds at worst.
        QStringList times;
        for (const qint64 ms : opened)
            times << QString::number(ms);
        std::sort(opened.begin(), opened.end());
        ASSERT_FALSE(opened.empty());
        E2EFigure("median ms the News menu took to open", double(opened[opened.size() / 2]), "ms");
        E2EFigure("longest ms the News menu took to open", double(opened.back()), "ms");
        EXPECT_LT(opened[opened.size() / 2], 2000)
            << "ms the News menu took to open: " << times.join(" ").toStdString();
        EXPECT_LT(opened.back(), 8000) << "ms the News menu took to open: " << times.join(" ").toStdString();
        // Its sanitizer's shadow and quarantine triple what the program takes.
        const long grownKb = program.ProgramKb() - startKb;
        E2EFigure("memory the program grew by under the flood", grownKb / 1024.0, "MB");
        EXPECT_LT(grownKb, 200 * 1024) << "kB the program grew from " << startKb;
        lines = program.Report();
        EXPECT_LE(FieldOf(lines, "ticker XvScrollLabel tokens ", 0), 200) << lines.join(" | ").toStdString();
        EXPECT_LE(FieldOf(lines, "grid trvHeadLine rows ", 0), 20000) << lines.join(" | ").toStdString();
        EXPECT_LE(FieldOf(lines, "grid trvHeadline rows ", 0), 20000) << lines.join(" | ").toStdString();
        EXPECT_GT(BodyLengthOf(lines, "TNewsBodyForm"), 100000) << "the start of a 10 MB body";
        EXPECT_LT(BodyLengthOf(lines, "TNewsBodyForm"), 200200) << "a 10 MB body cut";
        EXPECT_FALSE(HasLineStartingWith(lines, "dialog ")) << lines.join(" | ").toStdString();

        // The ticker's menu on a right click, with Help, the windows tiled so
        // that none lies over the ticker.
        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&Window", {"Tile Horizontally"}))
            << program.Report().join(" | ").toStdString();
        program.Settle();
        lines = program.Report();
        const QRect ticker = WindowAt(lines, "TNewsScrollForm");
        ASSERT_FALSE(ticker.isNull()) << lines.join(" | ").toStdString();
        input.RightClick(ticker.center().x(), ticker.bottom() - 6);
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return l.contains("popup pmnNewsScroll") && HasLineStartingWith(l, "popupitem Help ");
        })) << lines.join(" | ").toStdString();
        KeepPicture(program, "e2e_hostile_news_flood.png");
        input.Key(Escape);
        end = program.Terminate();
    });
}

// Headlines dated NaN, +infinity, past 9999 and -infinity, between ones of
// now, into the headlines window and a news ticker under a flood of long
// headlines into every news window, and tick snapshots dated NaN,
// +infinity, 0 and past 9999 (and priced 1.7e308) into a leaders window:
// the undated headlines are dropped, the dated ones shown, no error box
// comes, and File > Exit ends the program.
TEST(HostileNews, HeadlinesAndTicksWithoutAValidDateAreDroppedAndExitEndsTheProgram)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the run with badly dated news and ticks", [&](TProgramEnd& end) {
        TProgramRun program(
            x, "--news-ms 200 --news-dates bad --news-flood 20 --news-headline-bytes 20000 --snapshot-dates bad", {},
            true);
        QStringList lines;
        UpAndFocused(program, input, lines);
        OpenNewsWindows(program, input, {"HeadLines", "New Ticker Scroll...", "News Monitor", "News Manager"},
                        {"THeadLineForm", "TNewsScrollForm", "TNewsMonitorForm", "TNewsArchiveForm"});
        ASSERT_TRUE(WaitWhileRunning(program, lines,
                                     [](const QStringList& l) {
                                         return FieldOf(l, "grid trvHeadLine rows ", 0) >= 3 &&
                                                FieldOf(l, "ticker XvScrollLabel tokens ", 0) >= 1;
                                     }))
            << "no dated headline was shown; the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
            << program.Output.toStdString();

        // A leaders window from the New gallery, its market taken as offered.
        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&File", {"New..."}))
            << program.Report().join(" | ").toStdString();
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return !PlaceOf(l, "tab", "Additional").isNull();
        })) << lines.join(" | ").toStdString();
        const QRect additional = PlaceOf(lines, "tab", "Additional");
        input.Click(additional.center().x(), additional.center().y());
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return !PlaceOf(l, "item", "lstAdditional Leaders").isNull();
        })) << lines.join(" | ").toStdString();
        const QRect leaders = PlaceOf(lines, "item", "lstAdditional Leaders");
        input.Click(leaders.center().x(), leaders.center().y());
        program.Settle();
        lines = program.Report();
        const QRect newOk = PlaceOf(lines, "control", "btnOk");
        input.Click(newOk.center().x(), newOk.center().y());
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return l.contains("dialog Leaders Properties") && !PlaceOf(l, "control", "btnOk").isNull();
        })) << lines.join(" | ").toStdString();
        program.Settle();
        lines = program.Report();
        const QRect ok = PlaceOf(lines, "control", "btnOk");
        input.Click(ok.center().x(), ok.center().y());
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            return HasLineStartingWith(l, "window TGainerLoserForm ") && !HasLineStartingWith(l, "dialog ");
        })) << lines.join(" | ").toStdString();
        // Its symbols come, their badly dated ticks with them.
        ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
            for (const QString& line : WindowLines(l, "TGainerLoserForm"))
                if (line.startsWith("subrows TreeList "))
                    return line.split(' ').value(2).toInt() > 0;
            return false;
        })) << lines.join(" | ").toStdString();

        EXPECT_TRUE(KeepsAnswering(program)) << program.Output.toStdString();
        KeepPicture(program, "e2e_hostile_bad_dates.png");
        lines = program.Report();
        EXPECT_FALSE(HasLineStartingWith(lines, "dialog ")) << lines.join(" | ").toStdString();
        EXPECT_FALSE(JournalSays(lines, "Exception")) << lines.join(" | ").toStdString();
        EXPECT_FALSE(JournalSays(lines, "date encode")) << lines.join(" | ").toStdString();

        // File > Exit, the question whether to save answered with its default.
        end = program.Exit(input);
    });
}

} // namespace

#endif
