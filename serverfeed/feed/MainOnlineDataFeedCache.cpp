// The history cache of the online feed: opened at creation in the "Storage"
// folder when "UseStorage" is on, brought up to date by the server's update
// answers (after every login for the markets, and per series for the history
// requests it serves), and cleared by the "Clear Cache" verb. A cache file
// that cannot be used is moved aside and a fresh one started; the journal
// says so (the hosts' journals, once the feed is activated).
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/feed/FeedHistoryCache.h"
#include "serverfeed/feed/HistoryTask.h"

#include "platform/Exception.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {

// Whether cached bars (oldest first) answer the request: the last Count
// bars, give or take the few the update may bring; or a range starting
// inside the series.
bool CacheCovers(const std::vector<THistoryBar>& bars, const THistoryParams& params)
{
    if (bars.empty())
        return false;
    if (params.RangeKind == rkLastCount)
        return static_cast<int64_t>(bars.size()) + 20 >= params.Count;
    return params.Range.FromDate > 0 && bars.front().DateTime <= params.Range.FromDate;
}

// The feed's own lock, held for a scope.
class TFeedLockGuard {
public:
    explicit TFeedLockGuard(THalvernDataFeed& feed) : FFeed(feed) { FFeed.Lock(); }
    ~TFeedLockGuard() { FFeed.Unlock(); }
    TFeedLockGuard(const TFeedLockGuard&) = delete;
    TFeedLockGuard& operator=(const TFeedLockGuard&) = delete;

private:
    THalvernDataFeed& FFeed;
};

} // namespace

void TMainOnlineDataFeed::InitCache()
{
    std::string folder = FUserSettings.ReadString("Storage");
    if (folder.empty())
        folder = DataDir();
    FStorageFolder = IncludeTrailingPathDelimiter(folder);
    if (FUserSettings.ReadBool("UseStorage", true)) {
        FCache = std::make_unique<TFeedHistoryCache>(FStorageFolder);
        // The markets of the last session, until the server sends its own.
        std::vector<std::string> markets = FCache->MarketLines();
        std::sort(markets.begin(), markets.end());
        std::lock_guard lock(FRequestLock);
        FMarkets = std::move(markets);
    }
    TDataFeedVerb& verb = Verbs().Add();
    verb.Caption = "Clear Cache";
    verb.OnExecute = [this](THalvernDataFeed*) { ClearCache(); };
}

void TMainOnlineDataFeed::ClearCache()
{
    {
        TFeedLockGuard feedLock(*this);
        std::lock_guard lock(FCacheLock);
        FCache.reset();
        TFeedHistoryCache::DeleteFiles(FStorageFolder);
        FCache = std::make_unique<TFeedHistoryCache>(FStorageFolder);
    }
    JournalCacheNotices();
}

bool TMainOnlineDataFeed::CacheInUse()
{
    std::lock_guard lock(FCacheLock);
    return FCache && FCache->InUse();
}

bool TMainOnlineDataFeed::HistoryCached(const std::string& ident, uint16_t code)
{
    std::lock_guard lock(FCacheLock);
    return FCache && !FCache->Read(ident, code).empty();
}

void TMainOnlineDataFeed::JournalCacheNotices()
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(FCacheLock);
        if (FCache)
            lines = FCache->TakeNotices();
    }
    for (const std::string& line : lines)
        HostsAddJournalMessage(line);
}

uint8_t TMainOnlineDataFeed::PlanHistory(const std::string& ident, uint16_t code, const THistoryParams& params,
                                         uint32_t& stamp)
{
    if (!TFeedHistoryCache::Eligible(code))
        return THistoryTask::hsServer;
    uint8_t source;
    {
        std::lock_guard lock(FCacheLock);
        if (!FCache || !FCache->InUse())
            return THistoryTask::hsServer;
        const std::vector<THistoryBar> bars = FCache->Read(ident, code);
        if (bars.empty()) {
            source = THistoryTask::hsServerFill;
        } else if (!CacheCovers(bars, params)) {
            source = THistoryTask::hsServerMerged;
        } else {
            stamp = FCache->UpdateStamp(ident, code);
            source = THistoryTask::hsCache;
        }
    }
    JournalCacheNotices();
    return source;
}

std::vector<THistoryBar> TMainOnlineDataFeed::FinishServerHistory(const THistoryTask& task,
                                                                  std::vector<THistoryBar> bars)
{
    if (task.Blocks || !TFeedHistoryCache::Eligible(task.Code()))
        return bars;
    std::vector<THistoryBar> cached;
    {
        std::lock_guard lock(FCacheLock);
        if (!FCache || !FCache->InUse())
            return bars;
        FCache->NoteAccess(task.Ident);
        if (task.Source == THistoryTask::hsServerMerged)
            cached = FCache->Read(task.Ident, task.Code());
    }
    if (task.Source == THistoryTask::hsServerFill && !bars.empty() && FClient) {
        // The series from the answer's first bar on comes into the cache.
        const uint32_t first = DateTimeToMinuteStamp(bars.front().DateTime);
        const TUpdateHistoryParams fill = MakeUpdateHistoryParams(task.Ident, task.Code(), first > 0 ? first - 1 : 0);
        try {
            FClient->SendRequest(kvt::cmdUpdateHistory, &fill);
        } catch (const Exception&) {
            // The next request fills it.
        }
    }
    JournalCacheNotices();
    if (cached.empty())
        return bars;
    if (bars.empty())
        return cached;
    // The cached bars before and after the server's span, around its answer.
    std::vector<THistoryBar> merged;
    merged.reserve(cached.size() + bars.size());
    const double first = bars.front().DateTime, last = bars.back().DateTime;
    for (const THistoryBar& b : cached)
        if (b.DateTime < first)
            merged.push_back(b);
    merged.insert(merged.end(), bars.begin(), bars.end());
    for (const THistoryBar& b : cached)
        if (b.DateTime > last)
            merged.push_back(b);
    return merged;
}

void TMainOnlineDataFeed::ClientHistoryUpdate(int32_t id, TStream& data)
{
    TCallbackScope scope(*this);
    {
        std::lock_guard lock(FCacheLock);
        if (FCache)
            FCache->Apply(data);
    }
    std::shared_ptr<THistoryTask> task;
    {
        std::lock_guard lock(FHistoryLock);
        task = FindHistoryTask(FHistoryTasks, id);
    }
    if (task)
        AnswerFromCache(task);
    else
        JournalCacheNotices();
}

void TMainOnlineDataFeed::AnswerFromCache(const std::shared_ptr<THistoryTask>& task)
{
    auto pending = [&] {
        return !task->Completed && task->Source == THistoryTask::hsCache &&
               std::find(FHistoryTasks.begin(), FHistoryTasks.end(), task) != FHistoryTasks.end();
    };
    {
        std::lock_guard lock(FHistoryLock);
        if (!pending())
            return;
    }
    std::vector<THistoryBar> bars;
    {
        std::lock_guard lock(FCacheLock);
        if (FCache)
            bars = FCache->Read(task->Ident, task->Code());
    }
    JournalCacheNotices();
    const bool covered = CacheCovers(bars, task->Params);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard lock(FHistoryLock);
        if (!pending())
            return;
        if (!covered) {
            // The series went meanwhile (the cache was cleared, or found
            // damaged and started anew): the server answers after all.
            task->Source = THistoryTask::hsServerFill;
            SendHistoryRequest(*task, 0);
            return;
        }
        task->Completed = true;
        listeners = task->Listeners();
    }
    CompleteHistory(*task, *listeners, bars);
}

void TMainOnlineDataFeed::RequestCacheUpdateAfterLogin()
{
    uint32_t stamp;
    {
        std::lock_guard lock(FCacheLock);
        if (!FCache || !FCache->InUse() || !FClient)
            return;
        stamp = FCache->MarketsStamp();
    }
    // The markets changed since the newest one the cache knows.
    const TUpdateHistoryParams update = MakeUpdateHistoryParams(std::string(), 0, stamp);
    try {
        FClient->SendRequest(kvt::cmdUpdateHistory, &update);
    } catch (const Exception&) {
        // Asked again after the next login.
    }
}
