#pragma once
// A service that calls the feeds for outside clients: the mailslot lookup
// server, the local API server. The main data module stops every such
// service before it unloads any feed.
class IFeedClientService {
public:
    virtual ~IFeedClientService() = default;
    // Ends the service: once it returns, the service calls no feed and every
    // listener it registered has been unregistered from its feed. Called on
    // the GUI thread; a second call does nothing.
    virtual void Stop() = 0;
};
