#pragma once
// The local API server: answers the queries of outside programs on this
// machine with data from a feed. Each accepted connection is a session; each
// query becomes a connector that makes one request on the feed through the
// plug-in contract and turns the feed's answers into result commands.
// History comes through the feed's IDataFeed2 capability; a feed without it
// leaves history queries unanswered.
#include "core/api/SocketTask.h"

#include <memory>

class IDataFeed;

class TClientApiListener : public TTcpListenerTask {
public:
    static constexpr uint16_t DefaultPort = 27000;
    static constexpr size_t SessionBufferSize = 4096;

    // Listens on 127.0.0.1 only; made and freed on the GUI thread, where
    // answered one-shot requests are freed.
    explicit TClientApiListener(IDataFeed* feed, uint16_t port = DefaultPort);
    ~TClientApiListener() override;

    IDataFeed* Feed() const { return FFeed; }
    // One-shot connectors answered and waiting to be freed on the GUI thread.
    int PendingKills() const;

private:
    class TKiller;
    friend class TClientApiSession;
    IDataFeed* FFeed;
    std::unique_ptr<TKiller> FKiller;
};
