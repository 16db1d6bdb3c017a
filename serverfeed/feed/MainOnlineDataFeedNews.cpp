// News through the online feed: the newsgroups fetched at login (their
// arrival subscribes the feed to all of them), live headlines to the news
// listeners (a new listener gets the last headline at once), the headline
// history since a date, story bodies, the newsgroups as objects with their
// descriptions, and the content of a newsgroup.
// Listeners are called outside the lock, inside a callback scope.
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/feed/DataFeed2Forwarder.h"
#include "serverfeed/feed/ServerRequests.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Call with FRequestLock held, since the lists are shared with the client's handlers. Every
// occurrence goes; an absent listener leaves the list as it was.
void Remove(std::vector<IDataFeedListener*>& list, IDataFeedListener* listener)
{
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

// At most max characters, the length byte first.
void PutShortString(uint8_t* field, size_t max, const std::string& text)
{
    // max must not exceed 255, and the field needs max + 1 bytes. With max 20, a 25-character name
    // is stored as the byte 20 and its first 20 characters; after a shorter text the rest of the
    // field is left untouched.
    const size_t n = std::min(text.size(), max);
    field[0] = static_cast<uint8_t>(n);
    std::memcpy(field + 1, text.data(), n);
}

// A listener that asks twice stays listed once, so one event does not call it twice.
void AddOnce(std::vector<IDataFeedListener*>& list, IDataFeedListener* listener)
{
    if (std::find(list.begin(), list.end(), listener) == list.end())
        list.push_back(listener);
}

} // namespace

void TMainOnlineDataFeed::SubscribeNews()
{
    // FRequestLock held: all the server's newsgroups at once.
    std::vector<uint8_t> groups(FNewsGroups.size() * sizeof(TGUID));
    // The GUIDs are packed back to back, so the third one starts at byte 32. With no newsgroups
    // the request still goes out, with an empty block.
    for (size_t i = 0; i < FNewsGroups.size(); ++i)
        std::memcpy(groups.data() + i * sizeof(TGUID), &FNewsGroups[i].GroupId, sizeof(TGUID));
    SendNewsSubscription(*FClient, groups);
}

// Takes the lock itself to build the records, then releases it before calling anyone. Callers
// therefore copy the listener list under the lock, release it, and only then come here, with their
// callback scope still open.
void TMainOnlineDataFeed::DispatchNewsgroups(const std::vector<IDataFeedListener*>& listeners)
{
    std::vector<TNewsgroupItem> items;
    {
        std::lock_guard lock(FRequestLock);
        items.resize(FNewsGroups.size());
        for (size_t i = 0; i < FNewsGroups.size(); ++i) {
            TNewsgroupItem& item = items[i];
            item = TNewsgroupItem{};
            item.Ident = FNewsGroups[i].GroupId;
            const std::string& name = FNewsGroups[i].Name;
            // The item was zeroed just above, so stopping one byte short of the field keeps a
            // terminating zero.
            std::memcpy(item.Name, name.data(), std::min(name.size(), sizeof item.Name - 1));
            item.CharSet = FNewsGroups[i].CharSet;
        }
    }
    TNewsgroupItems array;
    // The array points into the local vector, so the records live only as long as the calls below.
    array.Items = items.empty() ? nullptr : items.data();
    array.Count = static_cast<int32_t>(items.size());
    for (IDataFeedListener* l : listeners)
        l->ReceiveNewsgroups(this, array);
}

bool TMainOnlineDataFeed::RequestNewsgroups(IDataFeedListener* listener)
{
    if (!listener)
        return false;
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    {
        std::lock_guard lock(FRequestLock);
        AddOnce(FNewsgroupListeners, listener);
        // Without a list yet, the listener just stays registered and ClientNewsGroups answers it
        // on arrival. Once the list is known it goes out now, to the listeners registered earlier
        // as well.
        if (!FNewsgroupsKnown)
            return true;
        listeners = FNewsgroupListeners;
    }
    DispatchNewsgroups(listeners);
    return true;
}

bool TMainOnlineDataFeed::RequestNews(IDataFeedListener* listener, TNewsParams)
{
    if (!listener)
        return false;
    TCallbackScope scope(*this);
    TNewsMessage last;
    {
        std::lock_guard lock(FRequestLock);
        // The empty test has to come before AddOnce, after which the list has at least one entry.
        // If the newsgroups are not known yet nothing is sent here; ClientNewsGroups subscribes
        // when they arrive.
        if (FNewsListeners.empty() && FNewsgroupsKnown && FClient)
            SubscribeNews();
        // Registering and reading the last headline share one lock, as do the matching steps in
        // ClientNewsMessage. A headline arriving at the same moment thus reaches a new listener
        // either as FLastNews or as a live call, neither lost nor doubled.
        AddOnce(FNewsListeners, listener);
        last = FLastNews;
    }
    // A last headline without a date above zero counts as none and is not replayed.
    if (last.DateTime > 0)
        listener->ReceiveNews(this, last.Ident, last.NewsCategory, last.DateTime, last.Header.c_str());
    return true;
}

bool TMainOnlineDataFeed::RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime)
{
    if (!listener || !FClient)
        return false;
    // Held from the send until the listener is stored, so ClientNewsHistory cannot process the
    // answer in between and find nobody waiting. A listener that joins gets the answer to the
    // earlier request; its own date is not sent.
    std::lock_guard lock(FRequestLock);
    // While one history request waits, later ones join it.
    if (FNewsHistory.Id == 0) {
        FNewsHistory.Id = SendNewsHistory(*FClient, firstDateTime);
        // Id 0 means that no request waits, so after a failed send the next call simply tries
        // again.
        if (FNewsHistory.Id == 0)
            return false;
    }
    AddOnce(FNewsHistory.Listeners, listener);
    return true;
}

// Both halves are copied out, which needs no alignment of the GUID. The multiplication keeps the
// halves from cancelling: with a plain a ^ b, all GUIDs whose halves are equal would hash alike.
size_t TMainOnlineDataFeed::TGuidHash::operator()(const TGUID& g) const noexcept
{
    uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
}

// FRequestLock held. Removes the task together with its entries in FNewsBodyIds and
// FNewsBodyWaits, so the three maps stay in step. An unknown id gives an empty task without
// listeners.
TMainOnlineDataFeed::TNewsBodyTask TMainOnlineDataFeed::TakeNewsBody(int32_t id)
{
    const auto it = FNewsBodies.find(id);
    if (it == FNewsBodies.end())
        return {};
    TNewsBodyTask task = std::move(it->second);
    FNewsBodies.erase(it);
    FNewsBodyIds.erase(task.Story);
    // A wait is erased only while it still names this task; a listener that has moved on to
    // another story keeps its newer wait.
    for (IDataFeedListener* l : task.Listeners)
        if (const auto w = FNewsBodyWaits.find(l); w != FNewsBodyWaits.end() && w->second == id)
            FNewsBodyWaits.erase(w);
    return task;
}

// FRequestLock held. Takes the listener off the body it waits for, if there is one. Other
// listeners of the same story go on waiting; when the last one leaves, the whole task goes.
void TMainOnlineDataFeed::LeaveNewsBody(IDataFeedListener* listener)
{
    const auto w = FNewsBodyWaits.find(listener);
    if (w == FNewsBodyWaits.end())
        return;
    const int32_t id = w->second;
    FNewsBodyWaits.erase(w);
    const auto it = FNewsBodies.find(id);
    if (it == FNewsBodies.end())
        return;
    Remove(it->second.Listeners, listener);
    if (it->second.Listeners.empty())
        TakeNewsBody(id); // its answer, when it comes, is dropped
}

// A listener waits for one body at a time: asking for another story gives up the first. Listeners
// asking for the same story share one request, found through FNewsBodyIds, and the single answer
// goes to them all.
bool TMainOnlineDataFeed::RequestNewsBody(IDataFeedListener* listener, const TGUID& ident)
{
    if (!listener || !FClient)
        return false;
    std::lock_guard lock(FRequestLock);
    if (const auto w = FNewsBodyWaits.find(listener); w != FNewsBodyWaits.end()) {
        // The at() relies on TakeNewsBody erasing the waits along with their task: a wait found
        // here names a task that still exists.
        if (FNewsBodies.at(w->second).Story == ident)
            return true; // asked already
        LeaveNewsBody(listener);
    }
    int32_t id;
    if (const auto s = FNewsBodyIds.find(ident); s != FNewsBodyIds.end()) {
        id = s->second;
    } else {
        id = SendNewsBody(*FClient, ident);
        if (id == 0)
            return false;
        FNewsBodies[id] = TNewsBodyTask{id, ident, ++FNewsBodyOrder, {}};
        FNewsBodyIds[ident] = id;
        // An answer that never comes leaves no task for ever: past the
        // bound, the oldest waiting body goes unanswered.
        if (FNewsBodies.size() > MaxPendingNewsBodies) {
            const auto oldest =
                std::min_element(FNewsBodies.begin(), FNewsBodies.end(),
                                 [](const auto& a, const auto& b) { return a.second.Order < b.second.Order; });
            // The new task carries the highest Order, so with a bound of at least one it is not
            // the one dropped, and its id stays valid for the lines below. Of the orders 4, 5 and
            // 6, the task with 4 goes.
            TakeNewsBody(oldest->first);
        }
    }
    FNewsBodies[id].Listeners.push_back(listener);
    FNewsBodyWaits[listener] = id;
    return true;
}

void TMainOnlineDataFeed::RequestNewsgroupContent(IDataFeedListener2* listener, const TGUID& newsgroup)
{
    if (!listener || !FClient)
        return;
    std::lock_guard lock(FRequestLock);
    // Content requests are not shared: each successful call adds its own entry, even for the same
    // listener and newsgroup, and is answered separately.
    const int32_t id = FClient->GetNewsgroupContent(newsgroup);
    if (id != 0)
        FContentRequests.emplace_back(id, listener);
}

void TMainOnlineDataFeed::RequestNewsgroupObjects(IDataFeedListener2* listener)
{
    if (!listener || !FClient)
        return;
    std::lock_guard lock(FRequestLock);
    const int32_t id = FClient->GetObjects(kvt::ObjectKindNewsgroups);
    if (id != 0)
        FObjectRequests.emplace_back(id, listener);
}

// Without unregister only the live headlines stop, and requests under way are still answered. With
// it, the listener leaves the lists and waiting requests of this unit too. A history request keeps
// its Id until the answer comes, so others can still join it.
void TMainOnlineDataFeed::CancelNewsListener(IDataFeedListener* listener, bool unregister)
{
    std::lock_guard lock(FRequestLock);
    // The server's subscription stays.
    Remove(FNewsListeners, listener);
    if (!unregister)
        return;
    Remove(FNewsgroupListeners, listener);
    Remove(FNewsHistory.Listeners, listener);
    LeaveNewsBody(listener);
    for (auto* requests : {&FContentRequests, &FObjectRequests})
        requests->erase(
            std::remove_if(requests->begin(), requests->end(),
                           [&](const auto& r) { return static_cast<IDataFeedListener*>(r.second) == listener; }),
            requests->end());
}

void TMainOnlineDataFeed::ClientNewsGroups(const TNewsGroups& groups)
{
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    {
        std::lock_guard lock(FRequestLock);
        FNewsGroups = groups;
        // Set even for an empty list, so that later RequestNewsgroups calls are answered at once
        // instead of waiting.
        FNewsgroupsKnown = true;
        if (FClient)
            SubscribeNews();
        listeners = FNewsgroupListeners;
    }
    DispatchNewsgroups(listeners);
}

void TMainOnlineDataFeed::ClientNewsMessage(const TNewsMessage& message)
{
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    {
        std::lock_guard lock(FRequestLock);
        listeners = FNewsListeners;
        FLastNews = message;
    }
    for (IDataFeedListener* l : listeners)
        l->ReceiveNews(this, message.Ident, message.NewsCategory, message.DateTime, message.Header.c_str());
}

void TMainOnlineDataFeed::ClientNewsHistory(int32_t id, const TNewsMessages& messages)
{
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> listeners;
    {
        std::lock_guard lock(FRequestLock);
        // The test for 0 keeps an answer carrying id 0 from matching the idle state.
        if (FNewsHistory.Id == 0 || FNewsHistory.Id != id)
            return;
        // List and Id are cleared before the callbacks, so a listener that asks for history again
        // from inside one starts a new request instead of joining the finished one.
        listeners.swap(FNewsHistory.Listeners);
        FNewsHistory.Id = 0;
    }
    for (IDataFeedListener* l : listeners) {
        l->BeginNewsHistory(this);
        for (const TNewsMessage& m : messages)
            l->ReceiveNewsHistory(this, m.Ident, m.NewsCategory, m.DateTime, m.Header.c_str());
        l->EndNewsHistory(this);
    }
}

void TMainOnlineDataFeed::ClientNewsBody(int32_t id, const std::string& body)
{
    TCallbackScope scope(*this);
    TNewsBodyTask task;
    {
        std::lock_guard lock(FRequestLock);
        // For a task already dropped this is empty, and the loop below calls nobody.
        task = TakeNewsBody(id);
    }
    for (IDataFeedListener* l : task.Listeners)
        l->ReceiveNewsBody(this, task.Story, body.c_str());
}

// Takes the lock itself, unlike TakeNewsBody, and removes the entry it finds, so one answer
// reaches one listener. Returns null for an id that is not waiting, for instance after a cancel.
IDataFeedListener2* TMainOnlineDataFeed::TakeWaiting(std::vector<std::pair<int32_t, IDataFeedListener2*>>& list,
                                                     int32_t id)
{
    std::lock_guard lock(FRequestLock);
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.first == id; });
    if (it == list.end())
        return nullptr;
    IDataFeedListener2* listener = it->second;
    list.erase(it);
    return listener;
}

void TMainOnlineDataFeed::ClientNewsgroupContent(int32_t id, const TGUID& group, const TGUIDList& list)
{
    TCallbackScope scope(*this);
    IDataFeedListener2* listener = TakeWaiting(FContentRequests, id);
    if (!listener)
        return;
    std::vector<TGUID> items(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        list.Get(i, items[static_cast<size_t>(i)]);
    listener->ReceiveNewsgroupContent(static_cast<IDataFeed2*>(FFeed2.get()), group,
                                      items.empty() ? nullptr : items.data(), static_cast<int32_t>(items.size()));
}

void TMainOnlineDataFeed::ClientObjects(int32_t id, TStream& stream)
{
    TCallbackScope scope(*this);
    IDataFeedListener2* listener = TakeWaiting(FObjectRequests, id);
    if (!listener)
        return;
    TWydNewsgroups groups;
    groups.LoadRecords(stream);
    // The 98-byte records lie back to back, so most are not aligned for
    // their fields: they are written as bytes.
    const size_t count = static_cast<size_t>(groups.Count());
    // 16 bytes of GUID, 1 + 20 of name and 1 + 60 of description make the 98, so the second record
    // starts at byte 98. The zero fill covers what shorter texts leave unused.
    std::vector<uint8_t> records(count * sizeof(TNewsgroupObject), 0);
    for (size_t i = 0; i < count; ++i) {
        const TWydNewsgroup& g = *groups.Items(static_cast<int>(i));
        uint8_t* o = records.data() + i * sizeof(TNewsgroupObject);
        const TGUID ident = g.Guid();
        std::memcpy(o + offsetof(TNewsgroupObject, Ident), &ident, sizeof ident);
        PutShortString(o + offsetof(TNewsgroupObject, Name), 20, g.Name());
        PutShortString(o + offsetof(TNewsgroupObject, Description), 60, g.Description());
    }
    listener->ReceiveNewsgroupObjects(static_cast<IDataFeed2*>(FFeed2.get()),
                                      count ? reinterpret_cast<const TNewsgroupObject*>(records.data()) : nullptr,
                                      static_cast<int32_t>(count));
}

// Returns copies, so the caller can go through the names while ClientNewsGroups replaces the list.
std::vector<std::string> TMainOnlineDataFeed::NewsgroupNames() const
{
    std::lock_guard lock(FRequestLock);
    std::vector<std::string> names;
    for (const TNewsGroup& g : FNewsGroups)
        names.push_back(g.Name);
    return names;
}
