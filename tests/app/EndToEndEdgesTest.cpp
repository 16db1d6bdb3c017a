// The program's edges under a window manager: the splash paints its picture;
// a second start while File > Exit asks its questions keeps its workspace
// file (the closing copy does not take it); a start that can neither hand
// its file over nor run says so; closing at the login box, or a termination
// signal while the stored workspaces reopen, keeps every stored workspace
// for the next start; a failed command shows its reason in a message box.
#include "app/SingleInstance.h"
#include "app/SplashForm.h"
#include "core/Workspace.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "tests/app/EndToEnd.h"
#include "tests/core/GuiTestApp.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

const char* const EnvironmentKey = "Software\\Orvel\\Halvern\\2.0\\Environment";

// openbox on the case's display, once it manages the screen.
class TWindowManager {
public:
    bool Start(const TXvfb& x)
    {
        if (!fs::exists("/usr/bin/openbox") || !fs::exists("/usr/bin/xprop"))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Display);
        Process.setProcessEnvironment(env);
        Process.start("/usr/bin/openbox", {});
        return Process.waitForStarted(10000) &&
               E2EPoll(
                   [&] {
                       return E2EXTool(x, "/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                           .contains("window id");
                   },
                   E2EStepMs);
    }
    ~TWindowManager()
    {
        Process.kill();
        Process.waitForFinished(10000);
    }

private:
    QProcess Process;
};

#define E2E_WINDOW_MANAGER(x, wm)                                                                                      \
    TWindowManager wm;                                                                                                 \
    if (!wm.Start(x))                                                                                                  \
    GTEST_SKIP() << "no window manager (openbox, xprop) here"

// The workspace tabs the report lists, by caption.
QStringList TabsOf(const QStringList& lines)
{
    QStringList tabs;
    for (const QString& l : lines)
        if (l.startsWith("workspacetab "))
            tabs << l.mid(13);
    return tabs;
}

// Where the report places the centre of the dialog of that title.
QPoint DialogAt(const QStringList& lines, const QString& title)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "dialog " + title && lines[i + 1].startsWith("dialogat ")) {
            const QStringList at = lines[i + 1].split(' ');
            return QPoint(at.value(1).toInt(), at.value(2).toInt());
        }
    return {};
}

// Gives the keyboard to the dialog of that title as a user does under a
// window manager: a click into it (its middle holds its text or its edit).
void FocusDialog(TLiveProgramRun& run, TXInput& input, const QString& title)
{
    const QPoint at = DialogAt(run.Lines, title);
    if (!at.isNull())
        input.Click(at.x(), at.y());
    run.Settle();
}

// Windowless workspace files name.hvw in folder, in the order given.
std::vector<std::string> SaveEmptyWorkspaces(const fs::path& folder, const QStringList& names)
{
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (const QString& name : names) {
        files.push_back((folder / (name.toStdString() + ".hvw")).string());
        TWorkspace().SaveToFile(files.back());
    }
    return files;
}

// Stores files as the workspaces open at the last close, last active.
void StoreOpenWorkspaces(const fs::path& home, const std::vector<std::string>& files, const std::string& last)
{
    const TUseHome use(home);
    std::string list;
    for (const std::string& f : files)
        list += f + "\r\n";
    TSettingsStore environment(HKEY_CURRENT_USER, EnvironmentKey);
    environment.WriteString("Open Workspaces", list);
    environment.WriteString("Last Workspace", last);
}

std::vector<std::string> StoredOpenWorkspaces(const fs::path& home)
{
    const TUseHome use(home);
    std::vector<std::string> files;
    for (const QString& line :
         QString::fromStdString(TSettingsStore(HKEY_CURRENT_USER, EnvironmentKey).ReadString("Open Workspaces"))
             .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts))
        files.push_back(line.toStdString());
    return files;
}

std::string SampleWorkspace(const fs::path& home)
{
    const TUseHome use(home);
    return DataDir() + "Workspaces/Sample.hvw";
}

// The program started directly (not through run.sh) under the run's home, as
// a desktop starts it, with the report of its own.
void StartConsole(QProcess& console, const TXvfb& x, const fs::path& home, const QString& shot, const QStringList& args,
                  const QString& splashPause = "0")
{
    QProcessEnvironment env = ProgramEnvironment(x, home.string(), shot);
    env.insert("HALVERN_SPLASH_PAUSE", splashPause);
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(HV_CONSOLE_PATH, args);
    ASSERT_TRUE(console.waitForStarted(30000));
}

void EndConsole(QProcess& console)
{
    if (console.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(console.processId()), SIGTERM);
    if (!console.waitForFinished(60000)) {
        console.kill();
        console.waitForFinished(10000);
    }
}

// Where a top-level window of that size is on the screen ("WxH+X+Y" of
// xwininfo's tree, the absolute place last); a null point when none is.
QPoint PlaceOfWindowSized(const TXvfb& x, const QSize& size)
{
    const QRegularExpression line(
        QString("\\b%1x%2[+-]\\d+[+-]\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$").arg(size.width()).arg(size.height()),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-tree"}));
    return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint();
}

// The share of the pixels of the screen's rectangle at `at` that match the
// picture within a small difference (fonts render a little differently).
double ShareAlike(const QImage& screen, const QPoint& at, const QImage& picture)
{
    long alike = 0, all = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x, ++all) {
            const QColor a = screen.pixelColor(at.x() + x, at.y() + y), b = picture.pixelColor(x, y);
            alike += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                               std::abs(a.blue() - b.blue())}) <= 24;
        }
    return all ? double(alike) / double(all) : 0;
}

TEST(EndToEnd, EdgesE2ETheSplashShowsItsPictureUnderAWindowManager)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    // The picture as the splash paints it, with the program's name.
    GuiTestApp();
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName("Corvane");
    QImage picture;
    {
        TSplashForm splash;
        picture = splash.Picture()->pixmap().toImage();
    }
    QApplication::setApplicationName(name);
    ASSERT_EQ(picture.size(), QSize(514, 280));

    const TTempFolder home("hv-e2e-splash");
    QProcess console;
    StartConsole(console, x, home.Path(), QString::fromStdString(home / "shot.png"), {}, "120000");
    QPoint at;
    ASSERT_TRUE(E2EPoll(
        [&] {
            at = PlaceOfWindowSized(x, picture.size());
            return !at.isNull() || console.state() != QProcess::Running;
        },
        E2EStartMs))
        << "no splash window";
    ASSERT_FALSE(at.isNull()) << console.readAll().toStdString();
    const QString file = QString::fromStdString(home / "screen.png");
    double alike = 0;
    E2EPoll(
        [&] {
            QImage screen;
            fs::remove(file.toStdString());
            E2EXTool(x, "/usr/bin/import", {"-window", "root", file});
            if (screen.load(file))
                alike = ShareAlike(screen, at, picture);
            return alike >= 0.9;
        },
        E2EStepMs);
    const fs::path kept = fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / "e2e_edges_splash.png";
    fs::copy_file(file.toStdString(), kept, fs::copy_options::overwrite_existing);
    EXPECT_GE(alike, 0.9) << "the splash at " << at.x() << "," << at.y() << " does not show its picture; see " << kept;
    console.kill();
    console.waitForFinished(10000);
}

// File > Exit with three workspaces open and one changed; while the save
// question is up a second copy starts with a fourth workspace file. The
// closing copy does not take it: the second start waits for the first to
// end and then runs with it shown, and every workspace is kept for the next
// start.
TEST(EndToEnd, EdgesE2EAStartDuringExitsQuestionsKeepsItsWorkspace)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    // What one run of the case leaves for the checks after the first copy's
    // end (a run made again starts afresh).
    struct TCase {
        TTempFolder Home{"hv-e2e-edges-handover"};
        std::vector<std::string> Stored;
        std::string Fourth, Sample;
        QProcess Second;
        QString SecondShot;
    };
    std::unique_ptr<TCase> c;
    E2EJudgeEnd("the first copy's Exit", [&](TProgramEnd& end) {
        c.reset();
        c = std::make_unique<TCase>();
        const fs::path others = fs::path(c->Home.Path()) / "others";
        c->Stored = SaveEmptyWorkspaces(others, {"One", "Two"});
        c->Fourth = SaveEmptyWorkspaces(others, {"Fourth"}).front();
        c->Sample = SampleWorkspace(c->Home.Path());
        c->SecondShot = QString::fromStdString(c->Home / "second.png");
        // run.sh opens the first workspace it makes (Sample); the start-up
        // action reopens the two others after it, and selects Sample again.
        StoreOpenWorkspaces(c->Home.Path(), c->Stored, c->Sample);
        TLiveProgramRun run(x, c->Home.Path());
        ASSERT_TRUE(run.WaitForChartReady("ORVA|2|0"))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
            return TabsOf(l) == QStringList{"Sample", "One", "Two"};
        })) << run.Lines.join(" | ").toStdString();
        // Another periodicity of its daily chart changes Sample.
        const QString orva = "ORVA|2|0";
        ASSERT_TRUE(run.ChoosePeriodicity(input, orva, 1)) << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return ShowsOf(l, orva).Periodicity != "5 0"; }))
            << run.Lines.join(" | ").toStdString();
        // File > Exit: "The application will close. Are you sure?" Yes; while
        // "Workspace 'Sample' was changed..." is up the second copy starts,
        // then No (Sample stays as it was saved).
        bool secondStarted = false;
        end = run.Exit(input, [&](const QStringList& l) -> unsigned long {
            const bool askedToSave = std::any_of(l.begin(), l.end(), [](const QString& line) {
                return line.startsWith("dialoglabel ") && line.contains("Workspace 'Sample' was changed");
            });
            if (!askedToSave || secondStarted)
                return TXInput::Return;
            secondStarted = true;
            KeepShot(run, "e2e_edges_exit_question.png");
            StartConsole(c->Second, x, c->Home.Path(), c->SecondShot, {QString::fromStdString(c->Fourth)});
            // A copy that hands over ends within a second or two: this one
            // must not.
            EXPECT_FALSE(c->Second.waitForFinished(5000))
                << "the second start ended with status " << c->Second.exitCode()
                << " while the first asked its question: " << c->Second.readAll().toStdString();
            EXPECT_FALSE(TabsOf(l).contains("Fourth"));
            return 'n';
        });
        EXPECT_TRUE(secondStarted) << "no question whether to save Sample: " << run.Lines.join(" | ").toStdString();
    });
    ASSERT_TRUE(c);

    // The second copy runs on its own with the fourth workspace and the three,
    // and shows the one it was started with.
    TReportReader report(c->SecondShot + ".txt");
    QStringList lines, tabs;
    EXPECT_TRUE(E2EPoll(
        [&] {
            lines = report.Read();
            tabs = TabsOf(lines);
            return lines.contains("startdone") || c->Second.state() != QProcess::Running;
        },
        E2EStartMs))
        << "the second copy does not show its workspaces: " << tabs.join(", ").toStdString();
    EXPECT_EQ(tabs, (QStringList{"Fourth", "Sample", "One", "Two"})) << c->Second.readAll().toStdString();
    EXPECT_TRUE(lines.contains("workspaceshown Fourth")) << lines.filter("workspaceshown").join(", ").toStdString();
    EndConsole(c->Second);
    EXPECT_EQ(c->Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(c->Second.exitCode(), 0) << c->Second.readAll().toStdString();
    EXPECT_EQ(StoredOpenWorkspaces(c->Home.Path()),
              (std::vector<std::string>{c->Fourth, c->Sample, c->Stored[0], c->Stored[1]}))
        << "every workspace is kept for the next start";
}

// A start that finds a copy holding the lock that takes no files, and does
// not end within the wait, tells the user in a message box and ends with a
// status that says nothing was opened.
TEST(EndToEnd, EdgesE2EAStartThatCanNeitherHandOverNorRunSaysSo)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-edges-neither");
    const std::string file = SaveEmptyWorkspaces(fs::path(home.Path()) / "others", {"Waiting"}).front();
    fs::create_directories(fs::path(home.Path()) / "run");
    TSingleInstanceLock holder(home / "run/console.lock"); // a copy that listens nowhere
    ASSERT_TRUE(holder.Acquire(0));
    QProcess console;
    StartConsole(console, x, home.Path(), QString::fromStdString(home / "shot.png"), {QString::fromStdString(file)});
    QString tree;
    ASSERT_TRUE(E2EPoll(
        [&] {
            tree = E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-tree"});
            return tree.contains("\"Corvane\"") || console.state() != QProcess::Running;
        },
        E2EStartMs))
        << "no message box";
    ASSERT_EQ(console.state(), QProcess::Running) << console.readAll().toStdString();
    // The box has the keyboard under the window manager.
    E2EPause(1000);
    input.Key(TXInput::Return);
    ASSERT_TRUE(console.waitForFinished(E2EStepMs));
    const QString said = QString::fromLocal8Bit(console.readAll());
    EXPECT_EQ(console.exitCode(), 2) << said.toStdString();
    EXPECT_TRUE(said.contains("Not opened: " + QString::fromStdString(file))) << said.toStdString();
}

// "Save Login" off: the login box comes at the start; Close there, OK to
// the feed's word and Yes to the main window's question end the program
// before the stored workspaces reopen. The next start reopens every one of
// them, in order.
TEST(EndToEnd, EdgesE2EClosingAtTheLoginBoxKeepsTheStoredWorkspaces)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-edges-login");
    const std::vector<std::string> stored =
        SaveEmptyWorkspaces(fs::path(home.Path()) / "others", {"Uno", "Due", "Tre"});
    StoreOpenWorkspaces(home.Path(), stored, stored[1]);
    const char* const onlineUser = "Software\\Vendor Data Feeds\\Dorsalin";
    {
        const TUseHome use(home.Path());
        TSettingsStore user(HKEY_CURRENT_USER, onlineUser);
        user.WriteString("User Name", "someone");
        user.WriteBool("Save Login", false);
    }
    {
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Login"); }, E2EStartMs))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        KeepShot(run, "e2e_edges_login_box.png");
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control btnClose "));
        // The feed's word on its request to end, then "The application will
        // close. Are you sure?": each answered with its default button (OK,
        // Yes) as it comes.
        for (int step = 0; step < 6 && run.Running(); ++step) {
            if (!run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Corvane"); }, E2ERetryMs))
                continue;
            KeepShot(run, "e2e_edges_login_question.png");
            const QStringList before = run.Lines.filter("dialog");
            FocusDialog(run, input, "Corvane");
            input.Key(TXInput::Return);
            if (!run.WaitFor([&](const QStringList& l) { return l.filter("dialog") != before; }, E2ERetryMs) &&
                run.Running())
                E2ERetry("an answer to the box of the request to end");
        }
        ASSERT_TRUE(E2EPoll([&] { return !run.Running(); }, E2EStepMs))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        EXPECT_TRUE(TabsOf(run.Lines).isEmpty());
    }
    EXPECT_EQ(StoredOpenWorkspaces(home.Path()), stored);
    // The next start logs in by itself (run.sh saves a login anew).
    {
        const TUseHome use(home.Path());
        TSettingsStore(HKEY_CURRENT_USER, onlineUser).DeleteValue("User Name");
    }
    E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    EXPECT_TRUE(again.WaitFor([](const QStringList& l) { return TabsOf(l).size() >= 3; }, E2EStartMs))
        << again.Lines.join(" | ").toStdString();
    EXPECT_EQ(TabsOf(again.Lines), (QStringList{"Uno", "Due", "Tre"})); // run.sh made Sample at the first start only
    EXPECT_TRUE(again.Stop(input));
}

// A termination signal while 30 stored workspaces reopen ends the program
// within 10 s, and the next start reopens all of them, in order.
TEST(EndToEnd, EdgesE2EATerminationSignalWhileTheWorkspacesReopenKeepsThemAll)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    QStringList names;
    for (int i = 1; i <= 30; ++i)
        names << QString("W%1").arg(i, 2, 10, QChar('0'));
    for (;;) {
        const TTempFolder home("hv-e2e-edges-reopen");
        const std::vector<std::string> stored = SaveEmptyWorkspaces(fs::path(home.Path()) / "others", names);
        StoreOpenWorkspaces(home.Path(), stored, stored.back());
        QStringList atSignal;
        {
            TLiveProgramRun run(x, home.Path());
            ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return TabsOf(l).size() >= 3; }, E2EStartMs))
                << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
            atSignal = TabsOf(run.Lines);
            const TProgramEnd end = run.Terminate();
            std::cout << "[ signal   ] with " << atSignal.size() << " of 31 workspaces open" << std::endl;
            if (E2ERunAgain(end, "the run signalled while its workspaces reopen"))
                continue;
            EXPECT_TRUE(end.Clean()) << end.Describe() << run.Output.toStdString();
        }
        if (atSignal.size() >= 31 && !::testing::Test::HasFailure()) {
            E2ERetry("the signal came after every workspace had reopened");
            if (!::testing::Test::HasFailure())
                continue;
        }
        std::vector<std::string> all{SampleWorkspace(home.Path())};
        all.insert(all.end(), stored.begin(), stored.end());
        EXPECT_EQ(StoredOpenWorkspaces(home.Path()), all) << "at the signal: " << atSignal.join(", ").toStdString();
        E2EForgetRun(home.Path());
        TLiveProgramRun again(x, home.Path());
        EXPECT_TRUE(again.WaitFor([](const QStringList& l) { return TabsOf(l).size() >= 31; }, E2EStartMs))
            << again.Lines.join(" | ").toStdString();
        EXPECT_EQ(TabsOf(again.Lines), QStringList{"Sample"} + names);
        EXPECT_TRUE(again.Stop(input));
        return;
    }
}

// Tools > Symbol List..., New... twice with the name it offers: the second
// is refused, and the user sees why in a message box.
TEST(EndToEnd, EdgesE2EAFailedCommandShowsItsReasonInAMessageBox)
{
    E2E_DISPLAY(x, input);
    E2E_WINDOW_MANAGER(x, wm);
    const TTempFolder home("hv-e2e-edges-failure");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady("ORVA|2|0")) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Tools", {"Symbol List..."})) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Symbol List Management"); }))
        << run.Lines.join(" | ").toStdString();
    for (int i = 0; i < 2; ++i) {
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control btnactCreateGroup "));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "New Group"); }))
            << run.Lines.join(" | ").toStdString();
        FocusDialog(run, input, "New Group");
        input.Key(TXInput::Return); // the name it offers: "New Group"
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !ShowsDialog(l, "New Group"); }))
            << run.Lines.join(" | ").toStdString();
    }
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("dialoglabel qt_msgbox_label Group New Group already exists");
    })) << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_edges_failure_box.png");
    EXPECT_TRUE(run.Stop(input));
}

} // namespace

#endif
