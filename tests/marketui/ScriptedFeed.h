/*
 * Stands in for a live feed by recording what windows ask and answering when the test decides. The
 * constructor's handlers log each request and keep the listeners waiting for history, markets or
 * future chains, while symbol information can be answered within the request itself. The sending
 * methods copy the waiting listeners under FLock, release it and only then call them. A test
 * creates the feed, scripts symbols with SetInfo, opens windows under its Name, sends data and
 * calls Deliver on the window's container.
 */
#pragma once
// A data feed for the market windows' headless tests and benchmarks: it
// registers itself under its GUID text, answers symbol information from a
// script, logs every request, and sends ticks, book levels, history, markets
// and chains when the test says so. Everything is sent on the caller's
// thread; the windows' containers queue it as they queue a real feed's
// calls, and Deliver runs their delivery as the GUI thread's timers would.
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "feedkit/HalvernDataFeed.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline const TGUID ScriptedFeedId = MakeGUID(0x5C417ED0, 0x0049, 0x4000, 0x80, 0, 0, 0, 0, 0, 0x49, 0x01);

// A tick of the given fields (every other field absent).
inline TTickData TickOf(std::initializer_list<std::pair<TTickField, double>> fields)
{
    TTickData t;
    ClearTickData(t);
    for (const auto& [field, value] : fields) {
        // The flag is set whatever the value, so a field given as 0 differs from a field left out.
        // The quotes tests rely on this for a zero last or previous close. A new field needs a
        // case below to carry its value.
        t.Flags |= field;
        switch (field) {
        case tfDateTime: t.DateTime = value; break;
        case tfLast: t.Last = value; break;
        case tfTradeVolume: t.TradeVolume = value; break;
        case tfTotalVolume: t.TotalVolume = value; break;
        case tfBid: t.Bid = value; break;
        case tfAsk: t.Ask = value; break;
        case tfBidSize: t.BidSize = value; break;
        case tfAskSize: t.AskSize = value; break;
        case tfPreviousClose: t.PreviousClose = value; break;
        case tfHigh: t.High = value; break;
        case tfLow: t.Low = value; break;
        case tfOpen: t.Open = value; break;
        case tfOpenInt: t.OpenInt = value; break;
        }
    }
    return t;
}

inline TSymbolInfo InfoOf(const std::string& ident, const std::string& description, const std::string& exchange,
                          TPriceScale scale, int32_t timeZone = -1, uint8_t category = scStock)
{
    // Starts zeroed, so fields not set here are zero and the texts can be copied into their
    // fixed-size arrays.
    TSymbolInfo info{};
    StringToFixedField(ident, info.Ident, sizeof info.Ident);
    StringToFixedField(description, info.Description, sizeof info.Description);
    StringToFixedField(exchange, info.Exchange, sizeof info.Exchange);
    info.PriceScale = scale;
    info.TimeZone = timeZone;
    info.Category = category;
    return info;
}

class TScriptedFeed : public THalvernDataFeed {
public:
    TScriptedFeed() : THalvernDataFeed(nullptr, ScriptedFeedId)
    {
        SetCaption("Scripted Feed");
        Options = dfTick | dfHistory;
        // The direct lookup: it fills in the record for the caller at once and, unlike the request
        // below, is not logged.
        OnGetSymbolInfo = [this](THalvernDataFeed*, const std::string& ident, TSymbolInfo& info, bool& exists) {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FInfos.find(ident);
            exists = it != FInfos.end();
            if (exists)
                info = it->second;
        };
        // Has three outcomes. An unknown symbol is answered as not found if AnswerUnknownInfo is
        // set, a known one is answered if AnswerInfoAtOnce is set, and otherwise the request is
        // only logged.
        OnRequestSymbolInfo = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& ident) {
            Log("info ", ident);
            TSymbolInfo info{};
            bool found = false;
            {
                // The record is copied out so that the lock is free before the listener is called.
                // A listener may make its next request from within the callback, and that request
                // takes FLock again in Log.
                std::lock_guard<std::mutex> lock(FLock);
                auto it = FInfos.find(ident);
                if ((found = it != FInfos.end()))
                    info = it->second;
            }
            if (!found && AnswerUnknownInfo) {
                // As a feed answers a symbol it does not have: the ident as
                // the record's ident and description.
                StringToFixedField(ident, info.Ident, sizeof info.Ident);
                StringToFixedField(ident, info.Description, sizeof info.Description);
                l->ReceiveSymbolInfo(this, ident.c_str(), info, 0);
            } else if (found && AnswerInfoAtOnce) {
                l->ReceiveSymbolInfo(this, ident.c_str(), info, 1);
            }
        };
        OnRequestTick = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) { Log("tick ", id); };
        OnCancelTick = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            Log("cancel tick ", id);
        };
        OnCancelTicks = [this](THalvernDataFeed*, IDataFeedListener*) { Log("cancel ticks"); };
        OnRequestSnapshot = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            Log("snapshot ", id);
        };
        OnRequestBidAsk = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) { Log("book ", id); };
        OnCancelBidAsk = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            Log("cancel book ", id);
        };
        OnRequestHistory = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& id,
                                  const THistoryParams& p) {
            // Log takes FLock itself, so it has to come before the lock below: a std::mutex must
            // not be locked twice by the same thread. The other handlers that keep a job follow
            // the same order.
            Log("history ", id);
            std::lock_guard<std::mutex> lock(FLock);
            FHistory.push_back({l, id, p});
        };
        OnCancelHistories = [this](THalvernDataFeed*, IDataFeedListener* l) {
            Log("cancel histories");
            std::lock_guard<std::mutex> lock(FLock);
            std::erase_if(FHistory, [&](const THistoryJob& j) { return j.Listener == l; });
        };
        // The lists hold bare pointers, so every entry of a leaving listener is dropped. Otherwise
        // a later History, Markets or FutureChain would call an object that may be gone.
        OnUnregisterListener = [this](THalvernDataFeed*, IDataFeedListener* l) {
            std::lock_guard<std::mutex> lock(FLock);
            std::erase_if(FHistory, [&](const THistoryJob& j) { return j.Listener == l; });
            std::erase(FMarketListeners, l);
            std::erase_if(FChains, [&](const TChainJob& j) { return j.Listener == l; });
        };
        OnRequestFutureChain = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& id) {
            Log("future chain ", id);
            std::lock_guard<std::mutex> lock(FLock);
            FChains.push_back({l, id});
        };
        // Only logged: no job is kept, so no method here answers it.
        OnRequestSymbolChain = [this](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            Log("symbol chain ", id);
        };
        OnRequestMarkets = [this](THalvernDataFeed*, IDataFeedListener* l) {
            Log("markets");
            std::lock_guard<std::mutex> lock(FLock);
            FMarketListeners.push_back(l);
        };
        // Comes last, so the feed can be found only once all its handlers are set.
        RegisterDataFeed(this);
    }
    ~TScriptedFeed() override { UnregisterDataFeed(this); }

    // The text that symbols carry in their DataFeed field to be served by this feed.
    std::string Name() { return GUIDToString(GetIdent()); }

    void SetInfo(const TSymbolInfo& info)
    {
        // Replaces any earlier record of the same ident. Requests made before this call are not
        // answered by it, so symbols are scripted before they are added to a window.
        std::lock_guard<std::mutex> lock(FLock);
        FInfos[FixedFieldToString(info.Ident, sizeof info.Ident)] = info;
    }
    // The information of a symbol whose key is not its name (a local one's).
    void SetInfo(const std::string& key, const TSymbolInfo& info)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FInfos[key] = info;
    }

    void Tick(const std::string& ident, const TTickData& t) { DispatchTick(ident, t); }
    void Snapshot(const std::string& ident, const TTickData& t) { DispatchTickSnapshot(ident, t); }
    void Level(const std::string& ident, int index, bool bid, double count, double volume, double price)
    {
        // The base class's lock, held around the dispatch. It is separate from FLock, which guards
        // only this class's lists.
        Lock();
        DispatchBidAsk(ident, index, TBidAsk{uint8_t(bid ? 1 : 0), count, volume, price});
        Unlock();
    }
    void BookReset(const std::string& ident)
    {
        Lock();
        DispatchBidAskReset(ident);
        Unlock();
    }
    // Sends bars to every pending history request of ident; completes it
    // when complete is set.
    void History(const std::string& ident, const std::vector<THistoryData>& bars, bool complete = true)
    {
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // The jobs stay in the list even after completion, until they are cancelled or their
            // listener unregisters, so a test can send history for one request in parts. Calling
            // with complete false and then true gives the listener two batches and one completion.
            for (const THistoryJob& j : FHistory)
                if (j.Ident == ident)
                    targets.push_back(j.Listener);
        }
        for (IDataFeedListener* l : targets) {
            TCallbackScope scope(*this);
            // Each listener gets its bars between one begin and one end, and the completion only
            // after the end. With no bars, the empty batch is still sent.
            l->BeginHistory(this, ident.c_str());
            for (const THistoryData& bar : bars)
                l->ReceiveHistory(this, ident.c_str(), bar);
            l->EndHistory(this, ident.c_str());
            if (complete)
                l->HistoryCompleted(this, ident.c_str());
        }
    }
    THistoryParams LastHistoryParams()
    {
        std::lock_guard<std::mutex> lock(FLock);
        // The newest request still kept. If it is cancelled, the one before it is returned, and
        // with none left a default record.
        return FHistory.empty() ? THistoryParams{} : FHistory.back().Params;
    }
    void Markets(const std::string& text)
    {
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Takes the whole list, so each request is answered once. A listener that asks again
            // while being answered waits for the next call instead of extending this loop.
            targets.swap(FMarketListeners);
        }
        for (IDataFeedListener* l : targets) {
            TCallbackScope scope(*this);
            l->ReceiveMarkets(this, text.c_str());
        }
    }

    // Answers the pending future chain requests of ident with the idents
    // of text (each followed by ";").
    void FutureChain(const std::string& ident, const std::string& text)
    {
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (const TChainJob& j : FChains)
                if (j.Ident == ident)
                    targets.push_back(j.Listener);
            // Removed under the same lock that collected them, so no request can slip in between
            // and be lost unanswered. Requests for other idents stay pending.
            std::erase_if(FChains, [&](const TChainJob& j) { return j.Ident == ident; });
        }
        for (IDataFeedListener* l : targets) {
            TCallbackScope scope(*this);
            l->ReceiveFutureChain(this, ident.c_str(), text.c_str());
        }
    }

    // The requests since the last call, one a line.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Leaves the log empty, so a test can compare just the requests made since its last look.
        return std::exchange(FLog, {});
    }

    // When off, a request for a known symbol is logged but gets no reply.
    bool AnswerInfoAtOnce = true;
    // Symbols without information are answered as not found.
    bool AnswerUnknownInfo = false;
    // Off in benchmarks, which time the window, not this log.
    bool KeepLog = true;

private:
    // A history request waiting for its bars. The listener is not owned and is valid only until it
    // unregisters.
    struct THistoryJob {
        IDataFeedListener* Listener;
        std::string Ident;
        THistoryParams Params;
    };
    struct TChainJob {
        IDataFeedListener* Listener;
        std::string Ident;
    };
    void Log(std::string_view what, const std::string& ident = {})
    {
        if (!KeepLog)
            return;
        std::lock_guard<std::mutex> lock(FLock);
        FLog.push_back(std::string(what) + ident);
    }
    // Guards the containers below. It is never held while a listener is called.
    std::mutex FLock;
    std::map<std::string, TSymbolInfo> FInfos;
    std::vector<std::string> FLog;
    std::vector<THistoryJob> FHistory;
    std::vector<IDataFeedListener*> FMarketListeners;
    std::vector<TChainJob> FChains;
};

// What the GUI thread's timers and message loop would deliver now.
inline void Deliver(TDataFeedContainer& container)
{
    // Posted events run first, so that what they bring, such as a symbol's information, is handled
    // before the ticks and then the book levels are drained. Events posted by the draining itself
    // wait for the next run of the event loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    container.DrainTicks();
    container.DrainBidAsks();
}
