// The program under X against hostile data-server modes that reach its
// windows: book levels far beyond any depth, a flood of pushed news into a
// news ticker, and headlines dated NaN, infinite or past the year 9999. In
// each the program keeps running and answering, and ends when told to.
#include "tests/Eventually.h"
#include "tests/app/EndToEnd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

// Waits up to two minutes for done, while the program runs.
bool WaitWhileRunning(TProgramRun& program, QStringList& lines, const std::function<bool(const QStringList&)>& done)
{
    return E2EPoll(
               [&] {
                   if (!program.Running())
                       return true;
                   lines = program.Report();
                   return done(lines);
               },
               120000) &&
           program.Running();
}

// The count of the first line starting with prefix, the word at index after it.
int FieldOf(const QStringList& lines, const QString& prefix, int index)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).split(' ').value(index).toInt();
    return -1;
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
        20000);
    return program.Running() && seen.size() >= 4;
}

// Logged in, the first workspace's windows made, no dialog up; the pointer
// then rests on the main window's status bar, so keys reach the program.
void UpAndFocused(TProgramRun& program, TXInput& input, QStringList& lines)
{
    ASSERT_TRUE(WaitWhileRunning(program, lines,
                                 [](const QStringList& l) {
                                     return l.contains("status ConnectPane Connected") &&
                                            !HasLineStartingWith(l, "dialog ") &&
                                            HasLineStartingWith(l, "window TTimeSaleForm");
                                 }))
        << lines.join(" | ").toStdString() << program.Output.toStdString();
    Eventually([] { return false; }, 1500);
    const QStringList geometry =
        lines.filter(QRegularExpression("^geometry ")).value(0).mid(9).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(geometry.size(), 4) << lines.join(" | ").toStdString();
    input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
    Eventually([] { return false; }, 1500);
}

// A termination request ends the program within the time given; with input,
// the question whether to save the workspace is answered with its default
// button, as a user would.
void EndsWhenTold(TProgramRun& program, int withinMs, TXInput* input = nullptr)
{
    ::kill(pid_t(program.Run.processId()), SIGTERM);
    EXPECT_TRUE(E2EPoll(
        [&] {
            if (!program.Running())
                return true;
            const QStringList lines = program.Report();
            if (input && HasLineStartingWith(lines, "dialog ")) {
                const QStringList g =
                    lines.filter(QRegularExpression("^geometry ")).value(0).mid(9).split(' ', Qt::SkipEmptyParts);
                if (g.size() == 4)
                    input->Click(g[0].toInt() + g[2].toInt() / 2, g[1].toInt() + 10);
                input->Key(TXInput::Return);
                Eventually([] { return false; }, 500);
            }
            return false;
        },
        withinMs))
        << "the program did not end within " << withinMs << " ms of being told to stop";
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
    TProgramRun program(x, QString("--depth-position ") + GetParam().Position, {}, true);
    QStringList lines;
    ASSERT_TRUE(WaitWhileRunning(program, lines,
                                 [](const QStringList& l) {
                                     return l.contains("status ConnectPane Connected") &&
                                            GridOf(l, "TMarketBookForm", "TreeList").Filled > 0 &&
                                            JournalSays(l, "beyond the book's");
                                 }))
        << "the depth window did not fill, or the level was not journalled; the report: "
        << lines.join(" | ").toStdString() << "\noutput:\n"
        << program.Output.toStdString();
    const long kb = program.ProgramKb();
    EXPECT_TRUE(KeepsAnswering(program)) << program.Output.toStdString();
    lines = program.Report();
    EXPECT_LE(GridOf(lines, "TMarketBookForm", "TreeList").Rows, 100) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^journal .*beyond the book's")).size(), 1) << "journalled once";
    EXPECT_LT(program.ProgramKb() - kb, 300 * 1024) << "memory grew from " << kb << " kB";
    EndsWhenTold(program, 60000);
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

// The longest the program's clock stood still while watched for ms (the
// report is written on the GUI thread, so a busy GUI stops it too).
qint64 LongestClockPause(TProgramRun& program, int ms)
{
    QElapsedTimer watch, since;
    watch.start();
    since.start();
    QString last;
    qint64 longest = 0;
    while (watch.elapsed() < ms && program.Running()) {
        const QString clock = program.Report().filter("status pnlDateTime").join("");
        if (!clock.isEmpty() && clock != last) {
            longest = std::max(longest, since.restart());
            last = clock;
        }
        Eventually([] { return false; }, 100);
    }
    return std::max(longest, since.elapsed());
}

// The depth window's book is stormed with levels at a price no book has, far
// faster than the program takes them; the server then sends a reset and its
// whole book. The window ends showing the server's book, not the storm's,
// and the journal tells of the dropping once. Then an option chain of 50,000
// rows, nearly all over the account's symbol limit: the program's clock
// keeps going.
TEST(HostileStorms, ADepthStormEndsInTheServersBookAndALongOptionChainLeavesTheProgramAnswering)
{
    E2E_DISPLAY(x, input);
    TProgramRun program(x, "--book-storm 1500000 --chain-rows 50000 --tick-ms 2000", {}, true);
    QStringList lines;
    UpAndFocused(program, input, lines);
    const QString storm = "7777"; // the price of the storm's levels
    ASSERT_TRUE(WaitWhileRunning(program, lines,
                                 [&](const QStringList& l) {
                                     const QString first = FirstRowOf(l, "TMarketBookForm", "TreeList");
                                     return JournalSays(l, "faster than it could be taken") && !first.isEmpty() &&
                                            !first.contains(storm);
                                 }))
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
    ASSERT_TRUE(WaitWhileRunning(
        program, lines, [](const QStringList& l) { return GridOf(l, "TOptionChainForm", "grdMain").Rows >= 1000; }))
        << lines.join(" | ").toStdString() << program.Output.toStdString();
    EXPECT_LT(LongestClockPause(program, 15000), 4000) << "the program stood still (ms)";
    KeepPicture(program, "e2e_hostile_long_option_chain.png");
    // One warning of the symbol limit, which the user closes.
    lines = program.Report();
    EXPECT_EQ(lines.filter(QRegularExpression("^dialog OnLine")).size(), 1) << lines.join(" | ").toStdString();
    const int box = int(lines.filter(QRegularExpression("^dialog ")).indexOf("dialog OnLine"));
    const QString at = lines.filter(QRegularExpression("^dialogat ")).value(box);
    const QStringList place = at.mid(9).split(' ', Qt::SkipEmptyParts);
    if (place.size() >= 2) {
        input.Click(place[0].toInt(), place[1].toInt());
        input.Key(TXInput::Return);
    }
    EXPECT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ");
    })) << lines.join(" | ").toStdString();
    EndsWhenTold(program, 60000, &input);
}

// ---- news

// Thousands of headlines a second into a news ticker: it stays bounded, the
// program keeps answering and a termination request ends it within 10 s.
TEST(HostileNews, AFloodIntoANewsTickerLeavesItBoundedAndTheProgramEndsOnRequest)
{
    E2E_DISPLAY(x, input);
    TProgramRun program(x, "--news-flood 100", {}, true);
    QStringList lines;
    UpAndFocused(program, input, lines);
    ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"New Ticker Scroll..."}))
        << program.Report().join(" | ").toStdString();
    ASSERT_TRUE(WaitWhileRunning(program, lines, [](const QStringList& l) {
        return HasLineStartingWith(l, "window TNewsScrollForm News Ticker") &&
               FieldOf(l, "ticker XvScrollLabel tokens ", 0) >= 100;
    })) << lines.join(" | ").toStdString();
    const long kb = program.ProgramKb();
    EXPECT_TRUE(KeepsAnswering(program)) << "the flood froze the program";
    lines = program.Report();
    EXPECT_LE(FieldOf(lines, "ticker XvScrollLabel tokens ", 0), 200) << lines.join(" | ").toStdString();
    EXPECT_LT(program.ProgramKb() - kb, 300 * 1024) << "memory grew from " << kb << " kB";
    EndsWhenTold(program, 10000, &input);
}

// Headlines dated NaN, +infinity, past 9999 and -infinity, between ones of
// now, into the headlines window and a news ticker: the undated ones are
// dropped, the dated ones shown, no error box comes and the program goes on.
TEST(HostileNews, HeadlinesWithoutAValidDateAreDroppedAndTheProgramGoesOn)
{
    E2E_DISPLAY(x, input);
    TProgramRun program(x, "--news-ms 200 --news-dates bad");
    QStringList lines;
    UpAndFocused(program, input, lines);
    ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"HeadLines"})) << program.Report().join(" | ").toStdString();
    // The next menu is opened once the headlines window is up, as a user
    // would: keys sent while it is still being made can be lost.
    ASSERT_TRUE(WaitWhileRunning(program, lines,
                                 [](const QStringList& l) { return HasLineStartingWith(l, "window THeadLineForm "); }))
        << lines.join(" | ").toStdString();
    program.Settle();
    ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"New Ticker Scroll..."}))
        << program.Report().join(" | ").toStdString();
    ASSERT_TRUE(WaitWhileRunning(program, lines,
                                 [](const QStringList& l) {
                                     return FieldOf(l, "grid trvHeadLine rows ", 0) >= 3 &&
                                            FieldOf(l, "ticker XvScrollLabel tokens ", 0) >= 1;
                                 }))
        << "no dated headline was shown; the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
        << program.Output.toStdString();
    EXPECT_TRUE(KeepsAnswering(program)) << program.Output.toStdString();
    lines = program.Report();
    EXPECT_FALSE(HasLineStartingWith(lines, "dialog ")) << lines.join(" | ").toStdString();
    EXPECT_FALSE(JournalSays(lines, "Exception")) << lines.join(" | ").toStdString();
    EndsWhenTold(program, 60000, &input);
    EXPECT_EQ(program.Run.exitStatus(), QProcess::NormalExit);
}

} // namespace

#endif
