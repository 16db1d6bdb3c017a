/*
 * Keeps one static map from GUID text to feed pointer behind a mutex; the version is an atomic, so
 * reading it takes no lock. Adding and removing raise the version while the lock is held, after
 * the map has changed. The map holds plain pointers and never deletes a feed.
 */
#include "core/host/FeedRegistry.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Folds only a to z, so the order does not depend on the locale. "ab" and "AB" are neither less
// than the other, which makes them one key.
struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
            return up(x) < up(y);
        });
    }
};

struct TRegistryState {
    std::mutex Lock;
    std::map<std::string, IDataFeed*, TNoCase> Feeds;
    std::atomic<uint64_t> Version{1};
};

TRegistryState& State()
{
    static TRegistryState state;
    return state;
}

} // namespace

void ListDataFeeds(std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(State().Lock);
    names.clear();
    for (const auto& [name, feed] : State().Feeds)
        names.push_back(name);
}

bool DataFeedExists(const std::string& name)
{
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().Feeds.count(name) != 0;
}

IDataFeed* FindDataFeed(const std::string& name)
{
    std::lock_guard<std::mutex> lock(State().Lock);
    auto it = State().Feeds.find(name);
    return it == State().Feeds.end() ? nullptr : it->second;
}

void RegisterDataFeed(IDataFeed* feed)
{
    // The feed is called before the lock is taken, so its code never runs under the mutex.
    const std::string name = GUIDToString(feed->GetIdent());
    std::lock_guard<std::mutex> lock(State().Lock);
    // emplace leaves a taken key with its first feed, yet the version still rises.
    State().Feeds.emplace(name, feed);
    State().Version.fetch_add(1, std::memory_order_acq_rel);
}

void UnregisterDataFeed(IDataFeed* feed)
{
    std::lock_guard<std::mutex> lock(State().Lock);
    auto& feeds = State().Feeds;
    // Searching by pointer needs no call into the feed being removed.
    auto it = std::find_if(feeds.begin(), feeds.end(), [&](const auto& e) { return e.second == feed; });
    if (it != feeds.end())
        feeds.erase(it);
    State().Version.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t DataFeedRegistryVersion()
{
    return State().Version.load(std::memory_order_acquire);
}
