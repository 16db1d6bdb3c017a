#include "app/SingleInstance.h"
#include "tests/app/ProgramHome.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <memory>
#include <unistd.h>

namespace {

TEST(Startup, OneLockHolderAndAFailedTryHoldsNothing)
{
    const TTempFolder folder("hv-lock");
    const std::string file = folder / "console.lock";
    {
        TSingleInstanceLock first(file);
        ASSERT_TRUE(first.Acquire(0));
        TSingleInstanceLock second(file);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(second.Acquire(200));
        EXPECT_GE(t.elapsed(), 200) << "it retries until its time is up";
        EXPECT_FALSE(second.Held());
    }
    TSingleInstanceLock third(file);
    EXPECT_TRUE(third.Acquire(0)) << "the lock goes with its holder";
    std::filesystem::remove(file);
}

#ifdef HV_CONSOLE_PATH
// The console under its own home, offscreen and without the splash's pause.
QProcessEnvironment ConsoleEnvironment(const std::string& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home));
    env.insert("HALVERN_SPLASH_PAUSE", "0");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// The program under a home of its own: the first copy runs, a second one
// ends by itself within about a second.
TEST(Startup, SecondCopyEndsWhileTheFirstRuns)
{
    const TProgramHome home("hv-startup");
    const std::string& dir = home.Path();
    const QProcessEnvironment env = ConsoleEnvironment(dir);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(HV_CONSOLE_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    // Running once it holds the lock.
    QElapsedTimer t;
    t.start();
    bool running = false;
    while (!running && t.elapsed() < 60000 && first.state() == QProcess::Running) {
        TSingleInstanceLock p(dir + "/run/console.lock");
        running = std::filesystem::exists(dir + "/run/console.lock") && !p.Acquire(0);
    }
    ASSERT_TRUE(running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer s;
    s.start();
    second.start(HV_CONSOLE_PATH, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(s.elapsed(), 1000) << "it tried for a second";
    EXPECT_EQ(first.state(), QProcess::Running) << "nothing changes in the first";

    first.terminate();
    if (!first.waitForFinished(30000))
        first.kill();
    std::filesystem::remove_all(dir);
}

// A copy that is ending holds the lock but takes no workspaces any more: a
// start meanwhile waits for it to end and then runs, rather than handing
// over to it and ending.
TEST(Startup, AStartWhileACopyIsEndingWaitsForItAndRuns)
{
    const TProgramHome home("hv-startup-ending");
    const std::string& dir = home.Path();
    std::filesystem::create_directories(dir + "/run");
    auto ending = std::make_unique<TSingleInstanceLock>(dir + "/run/console.lock");
    ASSERT_TRUE(ending->Acquire(0));
    const QProcessEnvironment env = ConsoleEnvironment(dir);
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(HV_CONSOLE_PATH, {});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_FALSE(second.waitForFinished(3000)) << "it handed over to a copy that takes nothing and ended";
    ending.reset(); // the ending copy is gone
    QElapsedTimer t;
    t.start();
    bool holds = false;
    while (!holds && t.elapsed() < 60000 && second.state() == QProcess::Running) {
        TSingleInstanceLock probe(dir + "/run/console.lock");
        holds = !probe.Acquire(0);
    }
    EXPECT_TRUE(holds) << "it did not take the lock; " << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running) << "it does not run";
    second.terminate();
    if (!second.waitForFinished(30000))
        second.kill();
    std::filesystem::remove_all(dir);
}

// A start that can neither hand its file over nor run, where there is no
// display to show a box on (none at all, or one nobody looks at): the reason
// goes to standard error and the status says that nothing was opened.
TEST(Startup, AStartWithNoUsableDisplayThatCannotRunSaysWhyAndEnds)
{
    const TProgramHome home("hv-startup-nodisplay");
    const std::string& dir = home.Path();
    std::filesystem::create_directories(dir + "/run");
    TSingleInstanceLock holder(dir + "/run/console.lock"); // a copy that takes no files and does not end
    ASSERT_TRUE(holder.Acquire(0));
    const std::string file = dir + "/Waiting.hvw";
    std::ofstream(file) << "";
    struct TCase {
        const char* Why;
        const char* Platform;
    } const cases[] = {{"no display at all", "xcb"}, {"a display nobody looks at", "offscreen"}};
    std::vector<std::unique_ptr<QProcess>> starts;
    for (const TCase& c : cases) {
        QProcessEnvironment env = ConsoleEnvironment(dir);
        env.insert("QT_QPA_PLATFORM", c.Platform);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setProcessEnvironment(env);
        starts.back()->start(HV_CONSOLE_PATH, {QString::fromStdString(file)});
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(cases[i].Why);
        QProcess& start = *starts[i];
        ASSERT_TRUE(start.waitForFinished(120000)) << "it waits for an answer nobody can give";
        const std::string said = start.readAllStandardError().toStdString();
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(start.exitCode(), 2) << said;
        EXPECT_NE(said.find("this copy does not start"), std::string::npos) << said;
        EXPECT_NE(said.find("Not opened: " + file), std::string::npos) << said;
    }
    std::filesystem::remove_all(dir);
}

// A display number no X server of this machine listens on.
QString UnusedDisplay()
{
    for (int n = 97;; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + QString::number(n);
}

// A plain start (no other copy runs) that cannot show a window: the reason
// goes to standard error and the start ends with its status, never by an
// abort.
TEST(Startup, APlainStartWithNoUsableDisplaySaysWhyAndEnds)
{
    const TProgramHome home("hv-startup-plain-nodisplay");
    const std::string& dir = home.Path();
    struct TCase {
        const char* Why;
        const char* Platform; // nullptr: none named, the default one
        bool Display;         // DISPLAY names a display nobody serves, or is unset
    } const cases[] = {{"the default platform, a display nobody serves", nullptr, true},
                       {"xcb, a display nobody serves", "xcb", true},
                       {"xcb, no display named", "xcb", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        QProcessEnvironment env = ConsoleEnvironment(dir);
        env.remove("QT_QPA_PLATFORM");
        if (c.Platform)
            env.insert("QT_QPA_PLATFORM", c.Platform);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (c.Display)
            env.insert("DISPLAY", UnusedDisplay());
        QProcess start;
        start.setProcessEnvironment(env);
        start.start(HV_CONSOLE_PATH, {});
        ASSERT_TRUE(start.waitForFinished(120000));
        const std::string said = start.readAllStandardError().toStdString();
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << "ended by a signal; " << said;
        EXPECT_EQ(start.exitCode(), 2) << said;
        EXPECT_NE(said.find("no display to show its window on"), std::string::npos) << said;
    }
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
