#pragma once
// Hands workspace files over as another copy of the program does. The
// client blocks until it is answered, so it runs on a thread of its own
// beside the event loop of the server it talks to.
#include "app/WorkspaceChannel.h"
#include "tests/core/GuiTestApp.h"

#include <atomic>
#include <string>
#include <thread>

inline bool HandOverAside(const std::string& name, const QStringList& files)
{
    std::atomic<bool> sent{false}, done{false};
    std::thread other([&] {
        sent = SendWorkspaceFiles(name, files, 5000, 20000);
        done = true;
    });
    const bool ended = WaitUntilTrue([&] { return done.load(); });
    other.join();
    return ended && sent;
}
