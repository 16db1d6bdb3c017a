// Leaders, user information and fundamentals through the online feed.
// A continuous leaders request is shared by every listener of its market
// and category and stays until its last listener cancels; a one-time
// request carries its own flag, never shares a continuous request's key,
// and ends with its answer (a one-time listener joins a continuous request
// that already runs).
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/feed/DataFeed2Forwarder.h"

#include "feedkit/DataFeedTasks.h"
#include "platform/Translator.h"

#include <algorithm>

// Connects the feed's leaders and user information events to the methods below, which keep the
// waiting listeners in lists under FRequestLock. The OnGetLeaders event starts a one-time request
// and RequestLeaders a continuous one; both go through StartLeaders, and ClientLeaders matches the
// answer by market and category. The category list is kept once it has arrived and later requests
// are served from it, while fundamentals are matched by request id. Listeners are called through a
// TCallbackScope and with FRequestLock released.
void TMainOnlineDataFeed::InitLeadersHandlers()
{
    OnGetLeadersCategoriesCount = [](THalvernDataFeed*, IDataFeedListener*, uint16_t& count) { count = 2; };
    OnGetLeadersCatrgoryDescription = [](THalvernDataFeed*, IDataFeedListener*, uint16_t category,
                                         std::string& description) {
        description = category == 0   ? Translate("TMainOnlineDataFeed", "% Gain")
                      : category == 1 ? Translate("TMainOnlineDataFeed", "% Loss")
                                      : std::string();
    };
    OnRequestLeadersCategories = [this](THalvernDataFeed*, IDataFeedListener* listener) {
        RequestLeadersCategoryList(listener);
    };
    OnGetLeaders = [this](THalvernDataFeed*, IDataFeedListener* listener, const std::string& market, int category) {
        StartLeaders(listener, market, static_cast<uint16_t>(category), true);
    };
    OnCancelLeaders = [this](THalvernDataFeed*, IDataFeedListener* listener, const std::string& market, int category) {
        CancelLeaders(listener, market, category);
    };
    // The category -1 makes CancelLeaders ignore the market, so the empty one passed here matches
    // nothing by itself.
    OnCancelAllLeaders = [this](THalvernDataFeed*, IDataFeedListener* listener) { CancelLeaders(listener, "", -1); };
    OnRequestUserInfo = [this](THalvernDataFeed*, IDataFeedListener*) {
        if (FClient)
            FClient->SendRequest(kvt::cmdUserInfo, nullptr);
    };
}

bool TMainOnlineDataFeed::RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category)
{
    return StartLeaders(listener, market ? market : "", category, false);
}

// Looks for a continuous task of the key first and joins it, whichever form was asked for.
// Otherwise a one-time call adds a task of its own, even beside another one-time task of the same
// key, and a continuous call adds one that later callers share. Returns false, with nothing
// recorded, when the client gives id 0.
bool TMainOnlineDataFeed::StartLeaders(IDataFeedListener* listener, const std::string& market, uint16_t category,
                                       bool once)
{
    if (!FClient || !listener)
        return false;
    std::lock_guard lock(FRequestLock);
    auto continuous = std::find_if(FLeaders.begin(), FLeaders.end(), [&](const TLeadersTask& t) {
        return !t.Once && t.Category == category && SameIdent(t.Market, market);
    });
    if (continuous == FLeaders.end()) {
        if (once) {
            const int32_t id = FClient->GetMarketSnapshot(market, category);
            if (id == 0)
                return false;
            FLeaders.push_back({market, category, true, {listener}});
            return true;
        }
        const int32_t id = FClient->RequestMarketSnapshot(market, category);
        if (id == 0)
            return false;
        // Starts without listeners; the caller is added just below, before the lock is released,
        // so no other thread sees the task empty.
        continuous = FLeaders.insert(FLeaders.end(), {market, category, false, {}});
    }
    // Asking again does not list a listener twice, which would hand it each answer twice.
    if (std::find(continuous->Listeners.begin(), continuous->Listeners.end(), listener) == continuous->Listeners.end())
        continuous->Listeners.push_back(listener);
    return true;
}

void TMainOnlineDataFeed::CancelLeaders(IDataFeedListener* listener, const std::string& market, int category)
{
    // category -1: every request of the listener.
    std::lock_guard lock(FRequestLock);
    for (auto it = FLeaders.begin(); it != FLeaders.end();) {
        const bool match = category < 0 || (it->Category == category && SameIdent(it->Market, market));
        if (match)
            it->Listeners.erase(std::remove(it->Listeners.begin(), it->Listeners.end(), listener), it->Listeners.end());
        // Only a task that has lost its last listener goes. The server is told just for a
        // continuous one; a one-time request is merely forgotten here.
        if (match && it->Listeners.empty()) {
            if (!it->Once && FClient)
                FClient->CancelMarketSnapshot(it->Market, it->Category);
            // The erase already yields the next task, so the iterator is advanced only in the
            // other branch.
            it = FLeaders.erase(it);
        } else {
            ++it;
        }
    }
}

// Answers at once from the kept list if there is one, otherwise puts the listener on the waiting
// list that ClientLeadersCategories empties.
void TMainOnlineDataFeed::RequestLeadersCategoryList(IDataFeedListener* listener)
{
    if (!listener)
        return;
    std::string text;
    {
        std::lock_guard lock(FRequestLock);
        if (FLeadersCategories.empty()) {
            // Only the first waiting listener causes a request; those that come before the answer
            // share it.
            if (FCategoryListeners.empty() && FClient)
                FClient->GetMarketSnapshotCategories();
            if (std::find(FCategoryListeners.begin(), FCategoryListeners.end(), listener) == FCategoryListeners.end())
                FCategoryListeners.push_back(listener);
            return;
        }
        // The text is built under the lock because an answer may replace the list meanwhile.
        for (const std::string& line : FLeadersCategories)
            text += line + '\n';
    }
    TCallbackScope scope(*this);
    listener->ReceiveLeadersCategories(this, text.c_str());
}

void TMainOnlineDataFeed::ClientLeadersCategories(const std::vector<std::string>& categories)
{
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    std::string text;
    {
        std::lock_guard lock(FRequestLock);
        // An empty answer leaves the kept list empty, so the next request asks the server again.
        FLeadersCategories = categories;
        // The swap takes the waiting listeners and leaves the list empty, so each is called once
        // for its request and a later one can trigger a new send.
        listeners.swap(FCategoryListeners);
    }
    for (const std::string& line : categories)
        text += line + '\n';
    for (IDataFeedListener* l : listeners)
        l->ReceiveLeadersCategories(this, text.c_str());
}

void TMainOnlineDataFeed::ClientLeaders(const std::string& market, uint16_t category,
                                        const std::vector<std::string>& list)
{
    // Entered before the listeners are copied, so that one unregistering meanwhile waits until the
    // calls below are over.
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    std::string text;
    for (const std::string& line : list)
        text += line + ';';
    {
        std::lock_guard lock(FRequestLock);
        auto find = [&](bool once) {
            return std::find_if(FLeaders.begin(), FLeaders.end(), [&](const TLeadersTask& t) {
                return t.Once == once && t.Category == category && SameIdent(t.Market, market);
            });
        };
        // A continuous task takes the answer ahead of a one-time task with the same key.
        auto it = find(false);
        if (it == FLeaders.end())
            it = find(true);
        if (it == FLeaders.end())
            return;
        // Copied because a continuous task stays in the list and may gain or lose listeners once
        // the lock is released, and because the erase below destroys a one-time task's own list.
        listeners = it->Listeners;
        if (it->Once)
            FLeaders.erase(it);
    }
    for (IDataFeedListener* l : listeners)
        l->ReceiveLeaders(this, market.c_str(), category, text.c_str());
}

// Every call sends a request of its own and records its id with the listener, so nothing is
// shared: a listener that asks twice is entered twice. An id of 0 leaves no entry.
void TMainOnlineDataFeed::RequestFundamental(IDataFeedListener2* listener, const char* ident)
{
    if (!listener || !FClient || !ident)
        return;
    std::lock_guard lock(FRequestLock);
    const int32_t id = FClient->GetFundamental(ident);
    if (id != 0)
        FFundamentalRequests.emplace_back(id, listener);
}

void TMainOnlineDataFeed::ClientFundamental(int32_t id, const std::vector<std::string>& info)
{
    TCallbackScope scope(*this);
    IDataFeedListener2* listener = TakeWaiting(FFundamentalRequests, id);
    if (!listener)
        return;
    std::string text;
    // The line break goes between entries and not after the last, unlike the leaders texts: "a"
    // and "b" give "a\r\nb".
    for (size_t i = 0; i < info.size(); ++i)
        text += (i ? "\r\n" : "") + info[i];
    // The listener is given the FFeed2 object as the sender, since this call expects an
    // IDataFeed2.
    listener->ReceiveFundamental(static_cast<IDataFeed2*>(FFeed2.get()), text.c_str());
}
