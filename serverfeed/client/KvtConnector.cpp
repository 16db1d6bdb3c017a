/*
 * Turns the client's events into paced connection attempts. The handlers the constructor installs
 * do no connecting themselves: they work out a host and a delay and leave them in a single slot
 * (FAction, FHost, FDue), which the connector's own thread carries out in Run once it is due. A
 * failed connect takes two events: the error picks the next host, and the disconnection after it
 * queues the attempt. FLock guards this state, and Run lets go of it around keep-alives,
 * disconnects and opens, since events they raise may lock it again.
 */
#include "serverfeed/client/KvtConnector.h"

#include "serverfeed/client/KvtClient.h"

#include <algorithm>
#include <cctype>
#include <utility>

std::string TAddressProvider::NextAddress()
{
    if (Next > Count)
        return {};
    std::string a = Template;
    const size_t star = a.find('*');
    if (star != std::string::npos)
        a.replace(star, 1, std::to_string(Next));
    ++Next;
    return a;
}

bool TAddressProvider::Matches(const std::string& host) const
{
    const size_t star = Template.find('*');
    if (star == std::string::npos)
        return host == Template;
    const std::string prefix = Template.substr(0, star), suffix = Template.substr(star + 1);
    // The size test leaves at least one character for the number and keeps prefix and suffix from
    // overlapping in a short host.
    if (host.size() <= prefix.size() + suffix.size() || host.compare(0, prefix.size(), prefix) != 0 ||
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = host.substr(prefix.size(), host.size() - prefix.size() - suffix.size());
    // Nine digits at most keep std::stoi within int. A leading zero is refused so that just the
    // spelling NextAddress produces matches: with the template "a*b" and Count 10, "a7b" passes,
    // "a07b" and "a11b" do not.
    if (number.size() > 9 || number[0] == '0' ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const int n = std::stoi(number);
    return n >= 1 && n <= Count;
}

// The client keeps the handlers installed here for its whole life; they
// reach the connector through this link, which the connector cuts when it is
// destroyed (waiting for a call under way).
struct TKvtConnector::TLink {
    std::mutex Lock;
    TKvtConnector* Owner = nullptr; // Lock
};

TKvtConnector::TKvtConnector(TKvtClient& client) : FClient(client), FLink(std::make_shared<TLink>())
{
    FLink->Owner = this;
    FClient.AutoReconnect = false; // every reconnection is scheduled here
    // The handlers capture the shared link rather than this, so they stay valid when the client
    // outlives the connector.
    auto link = FLink;
    FClient.OnError = [link, previous = FClient.OnError](TXvCustomIPClient* sender, std::exception_ptr e,
                                                         bool& handled) {
        if (previous)
            previous(sender, e, handled);
        std::lock_guard lock(link->Lock);
        if (link->Owner)
            link->Owner->HandleError(e, handled);
    };
    FClient.OnDisconnected = [link, previous = FClient.OnDisconnected](TXvCustomIPClient* sender, bool graceful) {
        if (previous)
            previous(sender, graceful);
        std::lock_guard lock(link->Lock);
        if (link->Owner)
            link->Owner->HandleDisconnected(graceful);
    };
    FClient.OnLoggedIn = [link, previous = FClient.OnLoggedIn](TKvtClient* sender, uint8_t result) {
        if (previous)
            previous(sender, result);
        std::lock_guard lock(link->Lock);
        if (link->Owner && result == kvt::lrLoggedIn)
            link->Owner->HandleLoggedIn();
    };
    FClient.OnRecieveNewAddress = [link, previous = FClient.OnRecieveNewAddress](TKvtClient* sender,
                                                                                 const std::string& host) {
        if (previous)
            previous(sender, host);
        std::lock_guard lock(link->Lock);
        if (link->Owner)
            link->Owner->HandleNewAddress(host);
        else
            sender->SendLogin();
    };
    FClient.OnForciblyDisconnected = [link, previous = FClient.OnForciblyDisconnected](TKvtClient* sender) {
        {
            // Unlike in the other events, the connector goes first here: if the earlier handler
            // calls Activate, its FDisabled = false is not overwritten by HandleForced afterwards.
            std::lock_guard lock(link->Lock);
            if (link->Owner)
                link->Owner->HandleForced();
        }
        if (previous)
            previous(sender);
    };
    // Started before MayConnect is installed, because MayConnect compares the caller with
    // FThread's id. The thread finds no action yet and just waits.
    FThread = std::thread([this] { Run(); });
    FClient.MayConnect = [link, previous = FClient.MayConnect] {
        if (previous && !previous())
            return false;
        std::lock_guard lock(link->Lock);
        return !link->Owner || link->Owner->MayConnect();
    };
}

TKvtConnector::~TKvtConnector()
{
    {
        // The link's lock is released again before the join: FThread may be inside a client call
        // whose handlers need it, and holding it here would deadlock.
        std::lock_guard lock(FLink->Lock);
        FLink->Owner = nullptr;
    }
    {
        std::lock_guard lock(FLock);
        FStop = true;
        FWake.notify_all();
    }
    FThread.join();
}

void TKvtConnector::HandleError(std::exception_ptr e, bool& handled)
{
    try {
        std::rethrow_exception(e);
    } catch (const EOSError&) {
        ConnectError();
    } catch (const ETcpClientError&) {
        ConnectError();
    } catch (...) {
        // A protocol error: the drop that follows reconnects, after a pause.
        std::lock_guard lock(FLock);
        FBroken = true;
        return;
    }
    handled = true;
}

// The last event of a failed attempt or a lost connection: the worker is
// done with the socket, so the next attempt may start.
void TKvtConnector::HandleDisconnected(bool graceful)
{
    std::string host;
    int delay;
    {
        std::lock_guard lock(FLock);
        // The flag is consumed even when the connector is disabled, so an old connect error cannot
        // steer a disconnection after a later Activate.
        const bool afterError = FAfterError;
        FAfterError = false;
        if (FDisabled || FClient.Disabled())
            return;
        if (afterError) {
            host = FErrorHost;
            delay = FErrorDelay;
        } else if (!graceful && FClient.LoginInfoValid) {
            host = FClient.Host;
            delay = ChurnDelay(std::exchange(FBroken, false));
        } else {
            return;
        }
    }
    Schedule(acConnect, host, delay);
}

void TKvtConnector::HandleLoggedIn()
{
    std::lock_guard lock(FLock);
    // FChurn is left alone: a login by itself does not end the pacing, it has to last StableMs,
    // which ChurnDelay checks at the next drop or redirect.
    FRounds = 0;
    Addresses.Reset();
    FLoggedIn = true;
    FLoginTime = std::chrono::steady_clock::now();
}

// Returns the delay for this drop or redirect and counts it for the next one. With PauseMs 5000
// and MaxPauseMs 60000, successive calls without a stable login give RetryDelayMs, 5000, 10000,
// 20000, 40000 and then 60000. A broken stream lifts the count to at least 1, so it skips the
// immediate retry.
int TKvtConnector::ChurnDelay(bool broken)
{
    if (FLoggedIn && std::chrono::steady_clock::now() - FLoginTime >= std::chrono::milliseconds(StableMs))
        FChurn = 0;
    FLoggedIn = false;
    if (broken)
        FChurn = std::max(FChurn, 1);
    const int n = FChurn;
    FChurn = std::min(FChurn + 1, 32);
    if (n == 0)
        return RetryDelayMs;
    // Widened before the shift: 5000 << 20 is 5242880000, which would not fit a 32-bit int.
    return int(std::min<int64_t>(int64_t(PauseMs) << std::min(n - 1, 20), MaxPauseMs));
}

void TKvtConnector::HandleNewAddress(const std::string& host)
{
    bool follow;
    int delay = 0;
    {
        std::lock_guard lock(FLock);
        follow = Addresses.Matches(host);
        // A redirect counts as churn like a lost connection, so servers that keep redirecting to
        // each other are followed at growing intervals.
        if (follow)
            delay = ChurnDelay(false);
    }
    if (follow)
        Schedule(acMove, host, delay);
    else
        FClient.SendLogin(); // a host outside the template is not followed
}

void TKvtConnector::HandleForced()
{
    std::lock_guard lock(FLock);
    FDisabled = true;
    // Drops an attempt still waiting out its pause. No wake-up is needed, as Run looks at FAction
    // again when its wait ends.
    FAction = acNone;
}

// The connector's own attempts; another only while the connector is active
// and has none pending, so that nothing cuts a pause short and nothing
// connects after a deactivation.
bool TKvtConnector::MayConnect() const
{
    // The connector's thread passes even if another action was queued after it took its own; Run
    // carries that one out on its next turn.
    if (std::this_thread::get_id() == FThread.get_id())
        return true;
    std::lock_guard lock(FLock);
    return !FDisabled && FAction == acNone;
}

bool TKvtConnector::Disabled() const
{
    std::lock_guard lock(FLock);
    return FDisabled;
}

void TKvtConnector::Activate()
{
    std::string first;
    {
        std::lock_guard lock(FLock);
        FDisabled = false;
        FRounds = 0;
        FChurn = 0;
        FBroken = false;
        Addresses.Reset();
        // A numbered template uses up number 1 here, so the first connect error moves on to 2. A
        // template without "*" is taken as it is.
        first = Addresses.Template.find('*') == std::string::npos ? Addresses.Template : Addresses.NextAddress();
    }
    FClient.Activate();
    // HandleDisconnected retries a lost connection just while this is set.
    FClient.LoginInfoValid = true;
    FClient.Port = Port;
    Schedule(acConnect, first, 0);
}

void TKvtConnector::Deactivate()
{
    {
        std::lock_guard lock(FLock);
        // Set before the close is queued, so events arriving in between schedule no new attempt;
        // Schedule still lets acClose through.
        FDisabled = true;
    }
    Schedule(acClose, {}, 0);
}

void TKvtConnector::Schedule(TAction action, const std::string& host, int delayMs)
{
    std::lock_guard lock(FLock);
    if (FDisabled && action != acClose)
        return;
    // There is one slot, not a queue: a new action replaces the pending one together with its host
    // and due time.
    FAction = action;
    FHost = host;
    FDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    // Runs with FLock held, so the handler must not call Activate, Deactivate or Disabled, which
    // lock the same non-recursive mutex.
    if (OnScheduled && action != acClose)
        OnScheduled(host, delayMs);
    FWake.notify_all();
}

// A connect failed: the next address of the template, or once they are used
// up the last one again after a pause that doubles every round. Made when
// the disconnection that follows the error is reported.
void TKvtConnector::ConnectError()
{
    std::lock_guard lock(FLock);
    if (FDisabled)
        return;
    const bool numbered = Addresses.Template.find('*') != std::string::npos;
    std::string host = numbered ? Addresses.NextAddress() : std::string();
    int delay = RetryDelayMs;
    // With Count 10, errors on addresses 1 to 9 lead to 2 to 10 after RetryDelayMs. The error on
    // 10 finds none left, so 10 is tried again after 5000 ms, and the reset makes the next error
    // start over at 1; the following round pauses 10000 ms. A template without "*" comes here on
    // every error.
    if (host.empty()) {
        host = FClient.Host;
        const int64_t pause = int64_t(PauseMs) << std::min(FRounds, 20);
        delay = int(std::min<int64_t>(pause, MaxPauseMs));
        ++FRounds;
        Addresses.Reset();
    }
    FAfterError = true;
    FErrorHost = host;
    FErrorDelay = delay;
}

void TKvtConnector::Run()
{
    using TClock = std::chrono::steady_clock;
    std::unique_lock lock(FLock);
    TClock::time_point keepAlive = TClock::now();
    for (;;) {
        if (FStop)
            return;
        const TClock::time_point now = TClock::now();
        const int every = KeepAliveMs;
        if (every > 0 && now >= keepAlive) {
            // Moved on before sending, and also when not connected, so a failed send is not
            // repeated at once and the loop does not spin.
            keepAlive = now + std::chrono::milliseconds(every);
            // Before the login too: a server may drop a silent connection.
            if (FClient.State() == csConnected) {
                lock.unlock();
                try {
                    FClient.SendKeepAlive();
                } catch (const Exception&) {
                    // lost meanwhile: the disconnection reports it
                }
                lock.lock();
                // Starts over because FStop, FAction or FDue may have changed while the lock was
                // released.
                continue;
            }
        }
        if (FAction == acNone) {
            if (every > 0)
                FWake.wait_until(lock, keepAlive);
            else
                FWake.wait(lock);
            continue;
        }
        if (now < FDue) {
            // Wakes for whichever comes first, so keep-alives go on during a pause; a notify from
            // Schedule or the destructor ends the wait early.
            FWake.wait_until(lock, every > 0 ? std::min(FDue, keepAlive) : FDue);
            continue;
        }
        const TAction action = FAction;
        const std::string host = FHost;
        // Emptied before unlocking, so an action that an event schedules during the calls below
        // stays in the slot for the next turn.
        FAction = acNone;
        lock.unlock();
        // Done for every action, as a connect or move also starts from a closed client. The wait
        // below is bounded at 5000 sleeps of 1 ms, so a client that stays in csClosing does not
        // hold this thread forever.
        FClient.Disconnect();
        // The worker reports a disconnection before it returns to idle; an
        // Open before that would be ignored.
        for (int i = 0; i < 5000 && FClient.State() == csClosing; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (action != acClose) {
            FClient.Host = host;
            FClient.Open();
        }
        lock.lock();
    }
}
