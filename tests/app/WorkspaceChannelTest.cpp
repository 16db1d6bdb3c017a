#include "tests/TempFolder.h"
#include "app/WorkspaceChannel.h"
#include "app/SingleInstance.h"

#include "tests/app/WorkspaceHandOver.h"
#include "tests/core/GuiTestApp.h"

#include <QLocalSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(WorkspaceChannel, LinesReachTheServerAndLongMessagesAreCut)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel");
    const std::string name = folder / "channel";
    TOpenWorkspaceServer server;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) {
        lines.push_back(l);
        return true;
    };
    ASSERT_TRUE(server.Listen(name));

    EXPECT_TRUE(HandOverAside(name, {"/a/one.hvw", "", "/b/two words.hvw"})) << "answered once the lines were taken";
    EXPECT_EQ(lines, (std::vector<std::string>{"/a/one.hvw", "/b/two words.hvw"}));

    lines.clear();
    HandOverAside(name, {QString(200000, 'x'), "/after/limit.hvw"});
    ASSERT_EQ(lines.size(), 1u) << "the line past the limit is dropped";
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(TOpenWorkspaceServer::MaxMessage));

    EXPECT_FALSE(SendWorkspaceFiles(name + "-none", {"x"}, 200)) << "nobody listens";
}

// A copy that stops taking files (its close began) leaves them with the
// sender: a line it refuses, or a server it closed, answers nothing, and a
// message it was reading when it closed is dropped. Listening again, it
// takes them.
TEST(WorkspaceChannel, FilesNotTakenStayWithTheSender)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel-closing");
    const std::string name = folder / "channel";
    TOpenWorkspaceServer server;
    bool take = false;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) {
        lines.push_back(l);
        return take;
    };
    ASSERT_TRUE(server.Listen(name));
    EXPECT_FALSE(HandOverAside(name, {"/a/refused.hvw"})) << "a refused line is not answered";
    EXPECT_EQ(lines, std::vector<std::string>{"/a/refused.hvw"});

    // A message half read when the server closes.
    QLocalSocket half;
    half.connectToServer(QString::fromStdString(name));
    ASSERT_TRUE(half.waitForConnected(5000));
    half.write("/a/half.hvw\n");
    half.flush();
    ASSERT_TRUE(WaitUntilTrue([&] { return half.bytesToWrite() == 0; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    server.Close();
    EXPECT_FALSE(server.Listening());
    half.write("\n");
    half.flush();
    EXPECT_TRUE(WaitUntilTrue([&] { return half.state() == QLocalSocket::UnconnectedState; }))
        << "dropped by the close";
    EXPECT_EQ(lines.size(), 1u) << "nothing of it was opened";
    EXPECT_FALSE(SendWorkspaceFiles(name, {"/a/late.hvw"}, 500)) << "a closed server takes nothing";

    take = true;
    ASSERT_TRUE(server.Listen(name));
    EXPECT_TRUE(HandOverAside(name, {"/a/again.hvw"}));
    EXPECT_EQ(lines.back(), "/a/again.hvw");
}

// A copy whose close begins after it took the first of several files: that
// one is its own, the others stay with the start, which opens them once
// the copy has ended; none is lost or opened twice.
TEST(WorkspaceChannel, AHandOverIsTakenFileByFile)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel-by-file");
    const std::string name = folder / "channel";
    auto running = std::make_unique<TSingleInstanceLock>(folder / "console.lock");
    ASSERT_TRUE(running->Acquire(0));
    TOpenWorkspaceServer server;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) {
        lines.push_back(l);
        if (lines.size() == 1)
            return true;
        // The close begins: the copy takes no more, and ends.
        server.Close();
        running.reset();
        return false;
    };
    ASSERT_TRUE(server.Listen(name));
    QStringList files{"/a/first.hvw", "/a/second.hvw", "/a/third.hvw"};
    TSingleInstanceLock starting(folder / "console.lock");
    std::atomic<bool> done{false};
    THandOver result{};
    std::thread start([&] {
        result = TakeLockOrHandOver(starting, name, files, 20000);
        done = true;
    });
    const bool ended = WaitUntilTrue([&] { return done.load(); });
    start.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, THandOver::hoStart);
    EXPECT_EQ(lines, (std::vector<std::string>{"/a/first.hvw", "/a/second.hvw"}));
    EXPECT_EQ(files, (QStringList{"/a/second.hvw", "/a/third.hvw"})) << "the start opens those the copy did not take";
}

} // namespace
