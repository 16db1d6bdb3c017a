#pragma once
// Keeps a data-server client online: it schedules every (re)connection
// itself, rotates through the numbered addresses of the host template on
// connect errors with a growing pause once they are used up, follows a
// server's redirect only to a host the template names, and keeps the client
// off after a forced disconnection until Activate is called again.
// Lost connections and redirects are paced: the first since a connection
// that stayed logged in for StableMs is taken at once (after RetryDelayMs),
// every further one after the growing pause, and so is any reconnection
// after the client dropped a broken stream. The client connects only when
// the connector does, or while it is active and has no attempt pending: a
// request made during a pause never opens the connection early, nor one
// made before Activate or after Deactivate.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/networking/XvInet.h"

class TKvtClient;

// Numbered addresses from a template: the first "*" stands for 1..Count.
class TAddressProvider {
public:
    explicit TAddressProvider(int count) : Count(count) {}
    // Empty once Count addresses were handed out.
    std::string NextAddress();
    void Reset() { Next = 1; }
    // Whether host is one of the addresses the template names.
    bool Matches(const std::string& host) const;

    int Count;
    int Next = 1;
    std::string Template;
};

class TKvtConnector {
public:
    // Sets the client's AutoReconnect off and takes its OnError,
    // OnDisconnected, OnLoggedIn, OnRecieveNewAddress and
    // OnForciblyDisconnected events and its MayConnect for the client's life
    // (handlers set before are still called first); once the connector is
    // gone they only call those. Set the client's handlers before, not after.
    explicit TKvtConnector(TKvtClient& client);
    ~TKvtConnector();
    TKvtConnector(const TKvtConnector&) = delete;
    TKvtConnector& operator=(const TKvtConnector&) = delete;

    // Clears a disabled client and connects to the template's first address.
    void Activate();
    // Ends the connection and schedules nothing more until Activate.
    void Deactivate();
    bool Disabled() const;

    TAddressProvider Addresses{10};
    uint16_t Port = 6790;
    int RetryDelayMs = 0; // before the next address or a lost connection's retry
    int PauseMs = 5000;   // after the addresses are used up; doubles per round
    int MaxPauseMs = 60000;
    int StableMs = 30000; // a login that lasts this long ends the pacing of drops and redirects
    // A keep-alive to the server at this interval while connected, sent from
    // the connector's own thread, so a busy GUI thread never delays it
    // (0: none).
    std::atomic<int> KeepAliveMs{0};
    // Every scheduled attempt: the host and the delay before it.
    std::function<void(const std::string& host, int delayMs)> OnScheduled;

private:
    enum TAction { acNone, acConnect, acMove, acClose };
    void Schedule(TAction action, const std::string& host, int delayMs);
    void ConnectError();
    void HandleError(std::exception_ptr e, bool& handled);
    void HandleDisconnected(bool graceful);
    void HandleLoggedIn();
    void HandleNewAddress(const std::string& host);
    void HandleForced();
    bool MayConnect() const;
    void Run();
    int ChurnDelay(bool broken); // FLock held

    TKvtClient& FClient;
    struct TLink;
    std::shared_ptr<TLink> FLink;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    TAction FAction = acNone;                   // FLock
    std::string FHost;                          // FLock: the target of the action
    bool FAfterError = false;                   // FLock: the next attempt after a connect error
    std::string FErrorHost;                     // FLock
    int FErrorDelay = 0;                        // FLock
    std::chrono::steady_clock::time_point FDue; // FLock
    int FRounds = 0;                            // FLock: pauses since the last login
    int FChurn = 0;                             // FLock: drops and redirects since a stable login
    bool FBroken = false;                       // FLock: the client dropped a broken stream
    bool FLoggedIn = false;                     // FLock
    std::chrono::steady_clock::time_point FLoginTime; // FLock
    bool FDisabled = true;                      // FLock
    bool FStop = false;                         // FLock
    std::thread FThread;
};
