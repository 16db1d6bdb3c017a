#include "tests/TempFolder.h"
#include "app/WorkspaceChannel.h"

#include "tests/core/GuiTestApp.h"

#include <QLocalSocket>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

TEST(WorkspaceChannel, LinesReachTheServerAndLongMessagesAreCut)
{
    GuiTestApp();
    const TTempFolder folder("hv-channel");
    const std::string name = folder / "channel";
    TOpenWorkspaceServer server;
    std::vector<std::string> lines;
    server.OnLine = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(server.Listen(name));

    // The client blocks; it runs beside the event loop that serves it.
    bool sent = false;
    std::thread client([&] { sent = SendWorkspaceFiles(name, {"/a/one.hvw", "", "/b/two words.hvw"}); });
    ASSERT_TRUE(WaitUntilTrue([&] { return lines.size() == 2; }));
    client.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(lines, (std::vector<std::string>{"/a/one.hvw", "/b/two words.hvw"}));

    lines.clear();
    std::thread flood([&] { SendWorkspaceFiles(name, {QString(200000, 'x'), "/after/limit.hvw"}); });
    ASSERT_TRUE(WaitUntilTrue([&] { return !lines.empty(); }));
    flood.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(lines.size(), 1u) << "the line past the limit is dropped";
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(TOpenWorkspaceServer::MaxMessage));

    EXPECT_FALSE(SendWorkspaceFiles(name + "-none", {"x"}, 200)) << "nobody listens";
}

} // namespace
