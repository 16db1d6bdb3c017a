#include "tests/TempFolder.h"
#include "app/WorkspaceChannel.h"
#include "app/SingleInstance.h"

#include "tests/app/WorkspaceHandOver.h"
#include "tests/core/GuiTestApp.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Names a start's hand-over of many files: more than one message holds.
QStringList ManyFiles(int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QString("/a/folder of many workspaces/workspace number %1.hvw").arg(i, 5, 10, QChar('0'));
    return files;
}

std::vector<std::string> Lines(const QStringList& files)
{
    std::vector<std::string> lines;
    for (const QString& file : files)
        lines.push_back(file.toStdString());
    return lines;
}

// Sends request as it stands, as a copy of an older build does, and returns
// what was answered before the server ended the connection or went quiet
// for the given time.
QByteArray AnswerTo(const std::string& name, const QByteArray& request, int quietMs = 20000)
{
    std::atomic<bool> done{false};
    QByteArray answer;
    std::thread other([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(name));
        if (socket.waitForConnected(5000)) {
            socket.write(request);
            socket.waitForBytesWritten(5000);
            while (!answer.contains("OK\n") && socket.waitForReadyRead(quietMs))
                answer += socket.readAll();
            answer += socket.readAll();
        }
        done = true;
    });
    const bool ended = WaitUntilTrue([&] { return done.load(); });
    other.join();
    EXPECT_TRUE(ended);
    return answer;
}

// A hand-over longer than one message is sent in several and taken whole;
// a message longer than the limit (a copy of an older build sends one) is
// taken not at all and not answered, so that copy keeps its files.
TEST(WorkspaceChannel, LinesReachTheServerAndALongHandOverIsTakenWhole)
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
    const QStringList many = ManyFiles(3000);
    ASSERT_GT(many.join('\n').size(), 2 * TOpenWorkspaceServer::MaxMessage);
    EXPECT_TRUE(HandOverAside(name, many));
    EXPECT_EQ(lines, Lines(many)) << "every name whole, in order, once";

    lines.clear();
    EXPECT_EQ(AnswerTo(name, many.join('\n').toUtf8() + "\n\n", 2000), "") << "a message past the limit";
    EXPECT_TRUE(lines.empty()) << "nothing of it was opened";

    EXPECT_FALSE(SendWorkspaceFiles(name + "-none", {"x"}, 200)) << "nobody listens";
}

// A copy of an older build reads the first answer line alone: it is "OK"
// once every file was taken, and nothing when one was refused.
TEST(WorkspaceChannel, AnOlderCopyIsAnsweredOnceAsItUnderstands)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel-older");
    const std::string name = folder / "channel";
    TOpenWorkspaceServer server;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) {
        lines.push_back(l);
        return l != "/a/refused.hvw";
    };
    ASSERT_TRUE(server.Listen(name));
    EXPECT_EQ(AnswerTo(name, "/a/one.hvw\n/a/two.hvw\n\n"), "OK\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"/a/one.hvw", "/a/two.hvw"}));
    EXPECT_EQ(AnswerTo(name, "/a/refused.hvw\n\n"), "");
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

// The answer time runs for each file: a hand-over of files that each open
// in time is taken whole however long it takes; a file whose opening
// outlasts it stays with the copy that is opening it, and the start hands
// over the rest again. No file is sent twice.
TEST(WorkspaceChannel, TheAnswerTimeRunsForEachFileAndNoFileIsSentTwice)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel-slow");
    const std::string name = folder / "channel";
    TSingleInstanceLock running(folder / "console.lock");
    ASSERT_TRUE(running.Acquire(0));
    constexpr int AnswerMs = 1500;
    const QStringList files{"/a/1.hvw", "/a/2.hvw", "/a/3.hvw", "/a/4.hvw", "/a/5.hvw", "/a/slow.hvw", "/a/last.hvw"};
    TOpenWorkspaceServer server;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) {
        lines.push_back(l);
        if (l == "/a/slow.hvw") {
            // Still opening when the start has handed over the file after it.
            WaitUntilTrue([&] { return lines.back() == "/a/last.hvw"; });
        } else {
            QElapsedTimer opening;
            opening.start();
            WaitUntilTrue([&] { return opening.elapsed() >= AnswerMs / 3; });
        }
        return true;
    };
    ASSERT_TRUE(server.Listen(name));
    TSingleInstanceLock starting(folder / "console.lock");
    QStringList left = files;
    std::atomic<bool> done{false};
    THandOver result{};
    std::thread start([&] {
        result = TakeLockOrHandOver(starting, name, left, 60000, AnswerMs);
        done = true;
    });
    const bool ended = WaitUntilTrue([&] { return done.load(); });
    start.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, THandOver::hoHandedOver);
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(lines, Lines(files)) << "each file sent once";
}

} // namespace
