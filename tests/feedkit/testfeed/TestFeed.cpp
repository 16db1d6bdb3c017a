// A data-feed plug-in on the kit, for the host tests: it answers every call
// of the feed interface and, on its own thread, sends ticks, book levels,
// resets and history as the tests script them.
#include "feedkit/HalvernDataFeed.h"
#include "feedkit/InternalParamComponent.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Printed as text this is the identifier the plug-in test compares with, so the two have to change
// together.
const TGUID TestFeedId = MakeGUID(0x7E57FEED, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);

// Handlers set in Bind answer the host's calls, mostly by writing a line to the log. Work that
// must come from another thread is put in FJobs and run in order by FThread: scripted commands
// through Command, late answers through Queue. FJobLock guards the jobs and the storm state,
// FLogLock the log, and the feed's own lock the open history requests.
class TTestFeed : public THalvernDataFeed {
public:
    TTestFeed() : THalvernDataFeed(nullptr, TestFeedId)
    {
        setObjectName("TestFeed");
        SetCaption("Test Feed");
        Options = dfTick | dfHistory | dfNews;
        HistoryPeriodicities = 0x3F;
        SetMarkets({"NYVO", "NAVREX"});
        Verbs().Add().Caption = "Connect";
        Verbs().Items(0).OnExecute = [this](THalvernDataFeed*) { Log("verb Connect"); };
        auto* port = new TIInternalParam(this);
        port->ParamName = "Port";
        Bind();
        // Started last, once the handlers are bound and the members exist. FThread is declared
        // ahead of the mutex and the queue, so starting it in the initializer list would let Run
        // use them before they are built.
        FThread = std::thread([this] { Run(); });
    }

    // Ends the feed thread before any member goes away. A job already running is finished first,
    // while jobs still waiting are dropped, because Run looks at FStop before the queue.
    ~TTestFeed() override
    {
        {
            std::lock_guard<std::mutex> lock(FJobLock);
            // Set under the lock, so the change cannot fall between the thread's test of its
            // condition and its going to sleep, where the wake-up would be missed.
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    // ---- the tests' side

    void Command(const std::string& line)
    {
        // The job is counted before the lock is released. Otherwise the feed thread could finish
        // it and lower the count first, and a waiting test would see a wrong number.
        std::lock_guard<std::mutex> lock(FJobLock);
        FJobs.push_back([this, line] { Execute(line); });
        ++FPending;
        FWake.notify_all();
    }

    // Zero means that every queued job has finished, not just that the queue is empty, as Run
    // lowers the count after the job returns. Storm bursts are not counted.
    int Pending() const { return FPending.load(); }

    // Reads and empties the log under one lock, so no line is lost or given twice. Each line ends
    // in a newline: "a" and "b" come back as "a\nb\n".
    std::string TakeLog()
    {
        std::lock_guard<std::mutex> lock(FLogLock);
        std::string out;
        for (const auto& l : FLog)
            out += l + '\n';
        FLog.clear();
        return out;
    }

private:
    // May be called with the feed lock held, as OnCancelHistories does. Nothing may therefore take
    // the feed lock while holding FLogLock.
    void Log(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(FLogLock);
        FLog.push_back(line);
    }

    // Lets a handler answer from the feed thread, with the same counting as Command. The job may
    // run before the handler has returned, so whatever it looks up has to be in place before this
    // call.
    void Queue(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(FJobLock);
        FJobs.push_back(std::move(job));
        ++FPending;
        FWake.notify_all();
    }

    // Body of the feed thread: takes one job at a time, oldest first, and sends a storm burst when
    // a storm is on and no job is waiting.
    void Run()
    {
        for (;;) {
            // Stays empty when the wait ends without a job, which is how the code below tells a
            // burst from a command.
            std::function<void()> job;
            {
                // Held only while choosing the job. The job runs after this scope because "storm"
                // and "calm" lock the same mutex, and a std::mutex cannot be locked twice by one
                // thread.
                std::unique_lock<std::mutex> lock(FJobLock);
                // A storm sends a burst about every millisecond.
                if (FStorm)
                    FWake.wait_for(lock, std::chrono::milliseconds(1), [&] { return FStop || !FJobs.empty(); });
                else
                    FWake.wait(lock, [&] { return FStop || !FJobs.empty() || FStorm; });
                // Tested before the queue, so shutdown does not wait for the remaining jobs.
                if (FStop)
                    return;
                if (!FJobs.empty()) {
                    job = std::move(FJobs.front());
                    FJobs.pop_front();
                }
            }
            if (job) {
                job();
                // Lowered after the job, so a test that sees zero knows its dispatches have been
                // made.
                --FPending;
            } else {
                // Reached only during a storm, when a millisecond passed without a job. Waiting
                // commands go first, so "calm" gets through between two bursts.
                Storm();
            }
        }
    }

    // A trade tick. The record is cleared first and the flags name the two fields filled in, the
    // price and the time.
    static TTickData Tick(double last, TDateTime date = 46000)
    {
        TTickData t;
        ClearTickData(t);
        t.Flags = tfLast | tfDateTime;
        t.Last = last;
        t.DateTime = date;
        return t;
    }

    // "ticks SYM N FIRST [DATE]" | "quotes SYM N FIRST" (N ticks without a trade, bid FIRST + k and
    // ask one above) | "unknown SYM" | "level SYM INDEX PRICE" | "reset SYM" |
    // "books SYM N" (N full books of ten levels a side, book k of volume 100 * (level + 1) + k) |
    // "deep SYM N" (a book of N levels a side, level i at 100 -/+ 0.01 * (i + 1)) |
    // "spread SYM N" (N bid levels at indices 0..N-1) | "storm SYM" | "calm"
    void Execute(const std::string& line)
    {
        std::istringstream in(line);
        // A line without an identifier, such as "calm", leaves ident empty. A verb not listed is
        // ignored.
        std::string verb, ident;
        in >> verb >> ident;
        if (verb == "ticks") {
            int n = 0;
            double first = 0, date = 0;
            in >> n >> first;
            // The date is optional: "ticks MRVT 3 10" sends 10, 11 and 12, all dated 46000.
            if (!(in >> date))
                date = 46000;
            for (int i = 0; i < n; ++i)
                DispatchTick(ident, Tick(first + i, date));
        } else if (verb == "quotes") {
            int n = 0;
            double first = 0;
            in >> n >> first;
            // With FIRST 10 the first quote is bid 10, ask 11 and the next bid 11, ask 12. The
            // flags leave out tfLast, so none of them carries a trade.
            for (int i = 0; i < n; ++i) {
                TTickData t;
                ClearTickData(t);
                t.Flags = tfBid | tfAsk | tfDateTime;
                t.DateTime = 46000;
                t.Bid = first + i;
                t.Ask = first + i + 1;
                t.BidSize = t.AskSize = 10;
                DispatchTick(ident, t);
            }
        } else if (verb == "unknown") {
            DispatchTickNotExists(ident);
        } else if (verb == "level") {
            int index = 0;
            double price = 0;
            in >> index >> price;
            Lock();
            DispatchBidAsk(ident, index, TBidAsk{1, 1, 100, price});
            Unlock();
        } else if (verb == "books") {
            int n = 0;
            in >> n;
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < 10; ++i) {
                    // The volume tells both the level and the book: in book 2, level 0 has 102 and
                    // level 9 has 1002. A reader can thus spot levels of two books mixed together,
                    // as long as fewer than 100 books are sent.
                    const double volume = 100 * (i + 1) + k;
                    DispatchBidAsk(ident, i, TBidAsk{1, 1, volume, 100 - 0.01 * (i + 1)});
                    DispatchBidAsk(ident, i, TBidAsk{0, 1, volume, 100 + 0.01 * (i + 1)});
                }
        } else if (verb == "deep") {
            int n = 0;
            in >> n;
            // Volume grows with depth: level 0 is 1 at 99.99 and 100.01, level 49 is 50 at 99.50
            // and 100.50.
            for (int i = 0; i < n; ++i) {
                DispatchBidAsk(ident, i, TBidAsk{1, 1, double(i + 1), 100 - 0.01 * (i + 1)});
                DispatchBidAsk(ident, i, TBidAsk{0, 1, double(i + 1), 100 + 0.01 * (i + 1)});
            }
        } else if (verb == "spread") {
            int n = 0;
            in >> n;
            // Every level has the same price and volume; only the index differs.
            for (int i = 0; i < n; ++i)
                DispatchBidAsk(ident, i, TBidAsk{1, 1, 1, 1});
        } else if (verb == "reset") {
            Lock();
            DispatchBidAskReset(ident);
            Unlock();
        } else if (verb == "storm") {
            // Can be locked here because Run has released it before calling the job. The bursts
            // begin when Run next finds no job.
            std::lock_guard<std::mutex> lock(FJobLock);
            FStormIdent = ident;
            FStorm = true;
        } else if (verb == "calm") {
            std::lock_guard<std::mutex> lock(FJobLock);
            FStorm = false;
        }
    }

    // One burst: a tick, a book level with a reset right after it, and three bars to every open
    // history request for the identifier.
    void Storm()
    {
        std::string ident;
        {
            // The identifier is copied out, so the lock is not held during the dispatches, whose
            // handlers may queue jobs.
            std::lock_guard<std::mutex> lock(FJobLock);
            ident = FStormIdent;
        }
        DispatchTick(ident, Tick(1));
        // The level and its reset go out under one hold of the feed lock, so no other thread that
        // takes this lock comes between them.
        Lock();
        DispatchBidAsk(ident, 0, TBidAsk{0, 1, 1, 1});
        DispatchBidAskReset(ident);
        Unlock();
        // No listener is named, so History keeps the requests open and the next burst finds them
        // again.
        History(nullptr, ident, 3, 3);
    }

    // An open history request. The listener is not owned, so it is called only after JobAlive has
    // confirmed that it still has a request here.
    struct THistoryJob {
        IDataFeedListener* Listener;
        std::string Ident;
    };

    // True while the listener has at least one request in the list, whatever its identifier. Takes
    // the feed lock itself.
    bool JobAlive(IDataFeedListener* l)
    {
        std::lock_guard<TTestFeed> lock(*this);
        return std::any_of(FHistory.begin(), FHistory.end(), [&](const THistoryJob& j) { return j.Listener == l; });
    }

    // Sends count bars in parts of partSize, each part inside a callback
    // scope and only while the request is still wanted.
    void History(IDataFeedListener* only, const std::string& ident, int count, int partSize)
    {
        // The listeners are copied under the lock and called without it. The list may change
        // meanwhile, which is why each call below checks again.
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<TTestFeed> lock(*this);
            for (const auto& j : FHistory)
                if ((!only || j.Listener == only) && SameIdent(j.Ident, ident))
                    targets.push_back(j.Listener);
        }
        for (IDataFeedListener* l : targets) {
            // The check comes inside the scope, right before the call. Once a listener has no open
            // request left it gets nothing more, neither the remaining bars nor EndHistory and
            // HistoryCompleted.
            auto send = [&](const std::function<void()>& call) {
                TCallbackScope scope(*this);
                if (JobAlive(l))
                    call();
            };
            send([&] { l->BeginHistory(this, ident.c_str()); });
            // Ten bars in parts of 4 go out as 0 to 3, 4 to 7 and 8 to 9, the last part cut by
            // std::min. A count of zero sends no bars but still the begin, end and completed
            // calls.
            for (int first = 0; first < count; first += partSize) {
                send([&] {
                    for (int i = first; i < std::min(count, first + partSize); ++i) {
                        THistoryData bar{};
                        // Date, prices and volume all follow from the index, so a gap or a doubled
                        // bar shows: bar 3 is dated 45003, with prices of 103 and a volume of 3.
                        bar.DateTime = 45000 + i;
                        bar.Open = bar.High = bar.Low = bar.Close = 100 + i;
                        bar.Volume = i;
                        bar.Periodicity = hpDaily;
                        bar.Interval = 1440;
                        l->ReceiveHistory(this, ident.c_str(), bar);
                    }
                });
                std::this_thread::yield(); // the parts arrive apart
            }
            send([&] { l->EndHistory(this, ident.c_str()); });
            send([&] { l->HistoryCompleted(this, ident.c_str()); });
            // A request answered for one listener is finished and leaves the list; a storm names
            // none and keeps it.
            if (l != nullptr && only) {
                std::lock_guard<TTestFeed> lock(*this);
                // Searched afresh, since the callbacks or another thread may have removed the
                // entry or moved it. No match is fine.
                auto it = std::find_if(FHistory.begin(), FHistory.end(), [&](const THistoryJob& j) {
                    return j.Listener == l && SameIdent(j.Ident, ident);
                });
                if (it != FHistory.end())
                    FHistory.erase(it);
            }
        }
    }

    // Sets the handlers, which run inside the host's calls. Those that only write a line let the
    // tests check that a call arrived; their texts are compared word for word.
    void Bind()
    {
        auto log = [this](const std::string& what) { Log(what); };
        OnActivate = [=, this](THalvernDataFeed*) { log("activate"); };
        OnDeactivate = [=, this](THalvernDataFeed*) { log("deactivate"); };
        OnBeginUpdates = [=, this](THalvernDataFeed*) { log("begin updates"); };
        OnEndUpdates = [=, this](THalvernDataFeed*) { log("end updates"); };
        OnBrowseProperties = [=, this](THalvernDataFeed*, bool& accept) { accept = true; };
        OnCreateLookupHandle = [=, this](THalvernDataFeed*, QWidget* parent, ILookupListener*, int index,
                                         QWidget*& page) {
            // The parent owns the page until OnDestroyLookup deletes it, and deleting a child
            // widget also takes it off the parent's list. The index in the name shows which page
            // was asked for.
            page = new QWidget(parent);
            page->setObjectName(QString("LookupPage%1").arg(index));
        };
        OnDestroyLookup = [=, this](THalvernDataFeed*, QWidget* page) { delete page; };
        // Three names where SetMarkets was given two, so an answer taken from the wrong list is
        // noticed.
        OnGetExchanges = [](THalvernDataFeed*, std::vector<std::string>& l) { l = {"NYVO", "NAVREX", "AMVO"}; };
        OnGetLookupCount = [](THalvernDataFeed*, int& v) { v = 2; };
        OnGetLookupParams = [](THalvernDataFeed*, int index, TLookupParams& p) {
            StringToFixedField("Page " + std::to_string(index), p.Caption, sizeof p.Caption);
        };
        OnGetLookupSymbols = [](THalvernDataFeed*, int, std::vector<std::string>& l) { l = {"MRVT", "IVR"}; };
        OnGetMarketInfo = [](THalvernDataFeed*, const std::string& m, TMarketInfo& info) {
            StringToFixedField(m, info.Name, sizeof info.Name);
        };
        OnGetStatus = [](THalvernDataFeed*, TDataFeedStatus& s) { s = dsConnected; };
        // Three outcomes: "BAD" raises, "MRVT" exists, and any other identifier is filled in but
        // reported as not existing.
        OnGetSymbolInfo = [](THalvernDataFeed*, const std::string& ident, TSymbolInfo& info, bool& exists) {
            if (ident == "BAD")
                throw Exception("no such symbol");
            StringToFixedField(ident, info.Ident, sizeof info.Ident);
            exists = ident == "MRVT";
        };
        OnActivateLookup = [=, this](THalvernDataFeed*, int index, TSymbolCategories c) {
            log("activate lookup " + std::to_string(index) + " " + std::to_string(c));
        };
        OnGetRegisterInfo = [](THalvernDataFeed*, TRegistrationInfo& r) {
            StringToFixedField("feed@example.org", r.SenderAddress, sizeof r.SenderAddress);
        };
        // Drops all requests of the listener, whatever their identifiers. A History job still in
        // the queue then finds no target and sends nothing.
        OnCancelHistories = [=, this](THalvernDataFeed*, IDataFeedListener* l) {
            std::lock_guard<TTestFeed> lock(*this);
            FHistory.erase(
                std::remove_if(FHistory.begin(), FHistory.end(), [&](const THistoryJob& j) { return j.Listener == l; }),
                FHistory.end());
            log("cancel histories");
        };
        // Histories are dropped first, so the feed thread has no request left through which to
        // send bars to a listener that is leaving.
        OnUnregisterListener = [=, this](THalvernDataFeed* f, IDataFeedListener* l) {
            OnCancelHistories(f, l);
            log("unregister");
        };
        OnCancelRates = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("cancel rates"); };
        OnCancelTick = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("cancel tick " + id);
        };
        OnCancelTicks = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("cancel ticks"); };
        OnCancelBidAsk = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("cancel book " + id);
        };
        OnCancelBidAsks = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("cancel books"); };
        OnRequestSymbolNews = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("symbol news " + id);
        };
        OnRequestHistory = [=, this](THalvernDataFeed*, IDataFeedListener* l, const std::string& id,
                                     const THistoryParams& p) {
            {
                // Recorded before the job is queued: the feed thread may start at once, and
                // History sends only to requests it finds in this list.
                std::lock_guard<TTestFeed> lock(*this);
                FHistory.push_back({l, id});
            }
            // Count is used only when the request asks for the last bars; any other kind of range
            // gets ten.
            const int count = p.RangeKind == rkLastCount ? p.Count : 10;
            Queue([=, this] { History(l, id, count, 4); });
            log("history " + id);
        };
        OnRequestRate = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& s, const std::string& d) {
            log("rate " + s + " " + d);
        };
        OnRequestTick = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) { log("tick " + id); };
        OnRequestBidAsk = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("book " + id);
        };
        OnRequestNews = [=, this](THalvernDataFeed*, IDataFeedListener* l, TNewsParams) {
            log("news");
            const TGUID id = MakeGUID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
            // The ids are captured by value, as the job may run after this handler and its locals
            // are gone.
            Queue([=, this] {
                TCallbackScope scope(*this);
                l->ReceiveNews(this, id, id, 46000.25, "Headline");
            });
        };
        OnCancelNews = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("cancel news"); };
        OnRequestNewsgroups = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("newsgroups"); };
        OnRequestNewsBody = [=, this](THalvernDataFeed*, IDataFeedListener*, const TGUID&) { log("news body"); };
        OnRequestSymbolInfo = [=, this](THalvernDataFeed*, IDataFeedListener* l, const std::string& id) {
            log("symbol info " + id);
            Queue([=, this] {
                TCallbackScope scope(*this);
                TSymbolInfo info{};
                StringToFixedField(id, info.Ident, sizeof info.Ident);
                StringToFixedField(id, info.Description, sizeof info.Description);
                // The last argument is 1 for "MRVT" alone. Other identifiers still get a record
                // with the name filled in.
                l->ReceiveSymbolInfo(this, id.c_str(), info, id == "MRVT" ? 1 : 0); // as GetSymbolInfo
            });
        };
        OnRequestNewsHistory = [=, this](THalvernDataFeed*, IDataFeedListener*, TDateTime) { log("news history"); };
        OnGetLeadersCategoriesCount = [](THalvernDataFeed*, IDataFeedListener*, uint16_t& c) { c = 3; };
        OnGetLeadersCatrgoryDescription = [](THalvernDataFeed*, IDataFeedListener*, uint16_t c, std::string& d) {
            d = "Category " + std::to_string(c);
        };
        OnRequestLeaders = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& m, int c) {
            log("leaders " + m + " " + std::to_string(c));
        };
        OnCancelLeaders = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& m, int c) {
            log("cancel leaders " + m + " " + std::to_string(c));
        };
        OnCancelAllLeaders = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("cancel all leaders"); };
        OnGetLeaders = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& m, int c) {
            log("get leaders " + m + " " + std::to_string(c));
        };
        OnRequestSymbolList = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& e,
                                        TSymbolCategories) {
            log("symbol list " + e);
            // A local whose address goes into the array, so it is valid only until the handler
            // returns.
            TSymbolInfo one{};
            StringToFixedField("MRVT", one.Ident, sizeof one.Ident);
            DispatchSymbolList(TSymbolInfoArray{&one, 1}); // answered from inside the handler
        };
        OnCreateFuture = [](THalvernDataFeed*, IDataFeedListener*, const std::string& r, int m, int y,
                            const std::string&,
                            std::string& s) { s = r + std::to_string(m) + "-" + std::to_string(y); };
        // Month, year and exchange do not appear in the symbol, and the strike loses its fraction:
        // a call at 150.75 on IVR gives "IVR C150".
        OnCreateOption = [](THalvernDataFeed*, IDataFeedListener*, const std::string& r, int, int, TOptionType t,
                            double strike, const std::string&, std::string& s) {
            s = r + (t == otCall ? " C" : " P") + std::to_string(static_cast<int>(strike));
        };
        OnRequestSnapshot = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("snapshot " + id);
        };
        OnRequestOptionChain = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("option chain " + id);
        };
        OnRequestFutureChain = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("future chain " + id);
        };
        OnRequestSymbolChain = [=, this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            log("symbol chain " + id);
        };
        OnRequestMarkets = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("markets"); };
        OnRequestLeadersCategories = [=, this](THalvernDataFeed*, IDataFeedListener*) { log("leaders categories"); };
        OnRequestUserInfo = [=, this](THalvernDataFeed*, IDataFeedListener*) {
            log("user info");
            Queue([=, this] { DispatchUserInfo("tester"); });
        };
        // The pattern is read by its length, to at most 15 characters. Mode is written through the
        // reference, so the caller can see that its own record was passed.
        OnRequestLookupSymbols = [=, this](THalvernDataFeed*, IDataFeedListener*, TLookupSymbolParams& p) {
            log("lookup symbols " + std::string(p.Pattern.Chars, std::min<int>(p.Pattern.Length, 15)));
            p.Mode = 7;
        };
    }

    std::thread FThread;
    std::mutex FJobLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    // Atomic because Pending reads it, and Run lowers it, without FJobLock.
    std::atomic<int> FPending{0};
    // This flag, FStorm and FStormIdent are read and written under FJobLock, as the feed thread's
    // wait depends on the two flags.
    bool FStop = false;
    bool FStorm = false;
    std::string FStormIdent;
    std::mutex FLogLock;
    std::vector<std::string> FLog;
    std::vector<THistoryJob> FHistory; // under the feed lock

public:
    // The lower-case names are those std::lock_guard calls, so the feed itself can serve as the
    // mutex.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
};

// The one feed of the loaded module, made by the first GetDataFeed and deleted by Finalize.
TTestFeed* gFeed = nullptr;

} // namespace

// Later calls return the same feed. The caller gets a plain pointer that it must not delete.
HV_EXPORT void GetDataFeed(IDataFeed** feed)
{
    if (!gFeed)
        gFeed = new TTestFeed;
    *feed = gFeed;
}

// Has to run before the module is unloaded, since deleting the feed joins a thread that runs the
// module's code. Pointers handed out earlier are dead afterwards. A second call does nothing.
HV_EXPORT void Finalize()
{
    delete gFeed;
    gFeed = nullptr;
}

// Test controls beside the contract's exports.
HV_EXPORT void TestFeedCommand(const char* line)
{
    // Without a feed the command is dropped.
    if (gFeed)
        gFeed->Command(line);
}

HV_EXPORT int TestFeedPending()
{
    // Zero without a feed, so a loop waiting for the work to finish ends.
    return gFeed ? gFeed->Pending() : 0;
}

// Returns the length of the whole log, which may be more than the buffer holds. The log is emptied
// either way, so text that did not fit cannot be fetched by another call.
HV_EXPORT int TestFeedTakeLog(char* buffer, int size)
{
    const std::string log = gFeed ? gFeed->TakeLog() : std::string();
    StringToFixedField(log, buffer, static_cast<size_t>(size));
    return static_cast<int>(log.size());
}
