// History through the online feed: every request becomes a task of its
// listener. A request of IDataFeed::RequestHistory for a periodicity the
// history cache keeps is answered from the cache when the cache covers it:
// the server is asked for the cache's update first, and once that is in the
// whole cached series is delivered (offline, at once, as it stands).
// Otherwise the data server answers with a
// block-by-block history, merged with the cached bars outside its span, and
// a series the cache lacks is then fetched into it for the next time.
//
// When the request came through IDataFeed2 and the listener takes blocks
// (IDataFeedListener2), each part reaches it as it arrives, newest bar
// first, then HistoryCompleted; an answer that starts over after a dropped
// connection first tells it BeginHistory, so that it forgets the blocks of
// the cut one. Every other listener gets the whole answer,
// oldest bar first, between BeginHistory and EndHistory, then
// HistoryCompleted: a caller of IDataFeed::RequestHistory may answer
// IDataFeedListener2 for other reasons and still expect bars one by one.
// A task completes once, whatever its source; it stays until its listener
// cancels its histories or unregisters.
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/feed/HistoryTask.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Interface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

bool TMainOnlineDataFeed::RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params)
{
    return StartHistory(listener, ident ? ident : "", HistoryPeriodCode(params), params, false);
}

bool TMainOnlineDataFeed::RequestHistoryPartially(IDataFeedListener* listener, const char* ident,
                                                  const THistoryParams& params)
{
    return StartHistory(listener, ident ? ident : "", PartialHistoryPeriodCode(params), params, true);
}

int TMainOnlineDataFeed::HistoryTaskCount()
{
    std::lock_guard lock(FHistoryLock);
    return static_cast<int>(FHistoryTasks.size());
}

bool TMainOnlineDataFeed::StartHistory(IDataFeedListener* listener, const std::string& ident, uint16_t code,
                                       const THistoryParams& params, bool blocks)
{
    if (!listener || ident.empty() || !FClient)
        return false;
    const bool byCount = params.RangeKind == rkLastCount;
    auto task = std::make_shared<THistoryTask>(ident, code, byCount ? 0.0 : params.Range.FromDate,
                                               byCount ? 0.0 : params.Range.ToDate, blocks);
    task->AddListener(listener);
    task->Params = params;
    task->Request = MakeTaskRequest(ident, code, params);
    uint32_t stamp = 0;
    if (!blocks)
        task->Source = static_cast<THistoryTask::TSource>(PlanHistory(ident, code, params, stamp));
    // Offline the cache answers as it is, without the server's update, on
    // the module's thread once this call has returned.
    const bool offline = task->Source == THistoryTask::hsCache && !FClient->LoggedIn();
    {
        std::lock_guard lock(FHistoryLock);
        if (!offline) {
            SendHistoryRequest(*task, stamp);
            if (task->RequestId == 0)
                return false;
        }
        FHistoryTasks.push_back(task);
    }
    if (offline) {
        QMetaObject::invokeMethod(
            this,
            [this, weak = std::weak_ptr<THistoryTask>(task)] {
                if (const auto t = weak.lock()) {
                    TCallbackScope scope(*this);
                    AnswerFromCache(t);
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

void TMainOnlineDataFeed::SendHistoryRequest(THistoryTask& task, uint32_t stamp)
{
    try {
        if (task.Source == THistoryTask::hsCache) {
            const TUpdateHistoryParams update = MakeUpdateHistoryParams(task.Ident, task.Code(), stamp);
            task.RequestId = FClient->SendRequest(kvt::cmdUpdateHistory, &update);
        } else {
            task.RequestId = FClient->SendRequest(kvt::cmdGetHistoryPartially, &task.Request);
        }
    } catch (const Exception&) {
        // Not sent now; the pool writes it once the connection allows.
    }
}

void TMainOnlineDataFeed::CancelHistoryTasks(IDataFeedListener* listener)
{
    std::lock_guard lock(FHistoryLock);
    for (const auto& t : FHistoryTasks)
        t->RemoveListener(listener);
    FHistoryTasks.erase(std::remove_if(FHistoryTasks.begin(), FHistoryTasks.end(),
                                       [](const auto& t) { return t->ListenerCount() == 0; }),
                        FHistoryTasks.end());
}

void TMainOnlineDataFeed::ClientHistoryDisconnected()
{
    // The client sends its pending requests again after the next login and
    // their answers start over: what came so far is dropped, and a listener
    // that took blocks of the cut answer is told to forget them, so that each
    // listener ends with the server's last answer alone.
    std::lock_guard lock(FHistoryLock);
    for (const auto& t : FHistoryTasks)
        if (!t->Completed) {
            t->Parts.clear();
            t->StartedOver = t->StartedOver || t->BlockBars > 0;
            t->BlockBars = 0;
            t->BlockSpans = {};
            t->Cuts = {};
        }
}

// A count-form answer never hands on more than the count asked for, the
// newest: a block may announce far more bars than its data carries (each
// column a constant), and a million copies of one bar would bury every
// listener. Each part keeps at most its newest Count bars, which holds
// every bar of the answer's newest Count.
static size_t FirstKept(const THistoryTask& task, size_t size)
{
    const THistoryParams& p = task.Params;
    if (p.RangeKind != rkLastCount || p.Count <= 0 || size <= size_t(p.Count))
        return 0;
    return size - size_t(p.Count);
}

// The bars one time stamp holds in the task's series.
static size_t PerStamp(const THistoryTask& task)
{
    return kvt::MaxBarsPerStamp(task.Code() == kvt::PeriodTicks);
}

// What bars ordered by time may hand on: those of the range asked for (with
// the margin of one bar's length on either side, where a bar that covers
// the range's edge may be stamped), no copies, no more bars of one time
// stamp than the series holds, and in the count form the newest Count. What
// it leaves out is added to cuts.
static void BoundBars(const THistoryTask& task, std::vector<THistoryBar>& bars, THistoryCuts& cuts)
{
    if (task.Params.RangeKind != rkLastCount) {
        const double inf = std::numeric_limits<double>::infinity();
        const double length = BarLength(task.Code());
        // Half a millisecond beyond: stamps are whole milliseconds.
        const double margin = length + 0.5 / MSecsPerDay;
        // An end without a time of day (a date picker's) takes in the whole
        // of that day's bars shorter than a day.
        const double end = length < 1 && task.To == std::floor(task.To) ? task.To + 1 : task.To;
        const double from = task.From > 0 ? task.From - margin : -inf;
        const double to = task.To > 0 ? end + margin : inf;
        cuts.Outside += std::erase_if(bars, [&](const THistoryBar& b) { return b.DateTime < from || b.DateTime > to; });
    }
    const TThinned thinned = ThinBars(bars, PerStamp(task));
    cuts.Copies += thinned.Copies;
    cuts.Crowded += thinned.Crowded;
    const size_t older = FirstKept(task, bars.size());
    cuts.Outside += older;
    bars.erase(bars.begin(), bars.begin() + long(older));
}

// Once for each answer that lost bars to the bounds.
void TMainOnlineDataFeed::JournalHistoryCuts(const THistoryTask& task)
{
    const THistoryCuts& c = task.Cuts;
    if (c.Total() == 0)
        return;
    std::string what;
    auto add = [&](size_t n, const std::string& text) {
        if (n == 0)
            return;
        if (!what.empty())
            what += ", ";
        what += std::to_string(n) + text;
    };
    add(c.Outside, " outside the range or count asked for");
    add(c.Copies, " copies of bars already in it");
    add(c.Crowded, " past what one time stamp may hold");
    HostsAddJournalMessage("The history of " + task.Ident + " from the server held bars that were left out: " + what +
                           ".");
}

void TMainOnlineDataFeed::ClientHistoryPart(int32_t id, THistory& history, bool last)
{
    // Entered before the listeners are copied: a listener that unregisters
    // meanwhile waits for the calls below to end.
    TCallbackScope scope(*this);
    std::shared_ptr<THistoryTask> task;
    std::shared_ptr<const TListenerList> listeners;
    std::vector<THistoryBar> whole, bars;
    // Only the reply's end ends it: a part without bars brings nothing.
    if (!last && history.Count() == 0)
        return;
    bool anyBlocks = false, startOver = false;
    {
        std::lock_guard lock(FHistoryLock);
        task = FindHistoryTask(FHistoryTasks, id);
        if (!task || task->Completed)
            return;
        listeners = task->Listeners();
        const bool anyPlain =
            !task->Blocks || std::any_of(listeners->begin(), listeners->end(),
                                         [](IDataFeedListener* l) { return !Supports<IDataFeedListener2>(l); });
        anyBlocks = task->Blocks;
        startOver = std::exchange(task->StartedOver, false);
        if (last) {
            task->Completed = true;
            whole = task->TakeBars();
            std::stable_sort(whole.begin(), whole.end(),
                             [](const THistoryBar& a, const THistoryBar& b) { return a.DateTime < b.DateTime; });
            BoundBars(*task, whole, task->Cuts);
        } else {
            bars = history.Bars();
            task->Cuts.Crowded += history.Crowded;
            BoundBars(*task, bars, task->Cuts);
            if (anyPlain)
                task->Parts.push_back(bars);
            if (anyBlocks) {
                // Blocks hand on no copies of what earlier ones of the
                // answer did, and in the count form no more than the count
                // in all, the first that come.
                task->BlockSpans.Admit(bars, PerStamp(*task));
                if (task->Params.RangeKind == rkLastCount && task->Params.Count > 0) {
                    const size_t count = size_t(task->Params.Count);
                    const size_t room = count - std::min(task->BlockBars, count);
                    if (bars.size() > room) {
                        if (!anyPlain) // else the whole answer's bound tells it
                            task->Cuts.Outside += bars.size() - room;
                        bars.erase(bars.begin(), bars.end() - long(room));
                    }
                }
                task->BlockBars += bars.size();
            }
        }
    }
    IDataFeed* feed = this;
    if (startOver && anyBlocks)
        for (IDataFeedListener* l : *listeners)
            if (Supports<IDataFeedListener2>(l))
                l->BeginHistory(feed, task->Ident.c_str());
    if (last) {
        JournalHistoryCuts(*task);
        CompleteHistory(*task, *listeners, FinishServerHistory(*task, std::move(whole)));
        return;
    }
    if (!anyBlocks || bars.empty())
        return;
    std::vector<THistoryData> block;
    for (IDataFeedListener* l : *listeners) {
        IDataFeedListener2* l2 = task->Blocks ? Supports<IDataFeedListener2>(l) : nullptr;
        if (!l2)
            continue;
        if (block.empty()) {
            // Newest bar first; kind and interval are left zero.
            block.resize(bars.size());
            for (size_t i = 0; i < block.size(); ++i)
                ToHistoryData(bars[bars.size() - 1 - i], 0, 0, block[i]);
        }
        l2->ReceiveHistoryBlock(feed, task->Ident.c_str(), block.data(), static_cast<int32_t>(block.size()));
    }
}

void TMainOnlineDataFeed::CompleteHistory(const THistoryTask& task, const std::vector<IDataFeedListener*>& listeners,
                                          const std::vector<THistoryBar>& bars)
{
    IDataFeed* feed = this;
    const char* ident = task.Ident.c_str();
    const uint16_t code = task.Code();
    const uint8_t kind = HistoryKindOf(code);
    const int32_t interval = code < kvt::PeriodDaily ? code : 0;
    for (IDataFeedListener* l : listeners) {
        if (!task.Blocks || !Supports<IDataFeedListener2>(l)) {
            l->BeginHistory(feed, ident);
            THistoryData bar;
            for (const THistoryBar& b : bars) {
                ToHistoryData(b, kind, interval, bar);
                l->ReceiveHistory(feed, ident, bar);
            }
            l->EndHistory(feed, ident);
        }
        l->HistoryCompleted(feed, ident);
    }
}

void TMainOnlineDataFeed::ClientHistoryWhole(int32_t id, THistory& history)
{
    TCallbackScope scope(*this);
    std::shared_ptr<THistoryTask> task;
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard lock(FHistoryLock);
        task = FindHistoryTask(FHistoryTasks, id);
        if (!task || task->Completed)
            return;
        listeners = task->Listeners();
        FHistoryTasks.erase(std::find(FHistoryTasks.begin(), FHistoryTasks.end(), task));
    }
    std::vector<THistoryBar> bars = history.Bars();
    task->Cuts.Crowded += history.Crowded;
    BoundBars(*task, bars, task->Cuts);
    JournalHistoryCuts(*task);
    IDataFeed* feed = this;
    const char* ident = task->Ident.c_str();
    const uint8_t kind = HistoryKindOf(task->Code());
    THistoryData bar;
    for (IDataFeedListener* l : *listeners) {
        l->BeginHistory(feed, ident);
        for (const THistoryBar& b : bars) {
            ToHistoryData(b, kind, task->Code(), bar);
            l->ReceiveHistory(feed, ident, bar);
        }
        l->EndHistory(feed, ident);
        l->HistoryCompleted(feed, ident);
    }
}
