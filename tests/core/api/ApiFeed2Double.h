/*
 * Serves generated bars to RequestHistoryPartially and hands almost everything else to another
 * feed, with public switches that vary how the bars arrive. QueryInterface decides whether a
 * client gets to the extended interface at all. A partial history request stores its parameters
 * under ParamsLock, takes its bars from Bars, which keeps them under the same lock, adds stray
 * bars if asked, and delivers the result in blocks between BeginHistory and EndHistory. Every
 * callback of such a request runs on the caller's thread before the request returns, so a listener
 * must be ready before it asks. Set the switches before the request they are meant for, as each is
 * read at a different step of it.
 */
#pragma once
// A stand-in for the online feed's IDataFeed2 capability around a loaded
// feed (the test feed plug-in): every IDataFeed call goes to the inner feed,
// except that history, symbol information and lookups are answered here, at
// once and inside the request, the way the online feed answers from its
// cache. History comes newest first in blocks of BlockSize bars. Without an
// inner feed only history can be asked for. As the online feed, it takes no
// request for information or history without a symbol, and never answers it.
#include "core/contract/DataFeedIntf.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

class TApiFeed2Double : public IDataFeed2 {
public:
    explicit TApiFeed2Double(IDataFeed* inner) : Inner(inner) { }

    // Not owned: nothing here releases or deletes it, so whoever creates the double must keep the
    // inner feed alive at least as long.
    IDataFeed* const Inner;
    // Bars per delivered block; values below 1 count as 1. With the default, 10 bars go out as
    // blocks of 4, 4 and 2.
    std::atomic<int> BlockSize{4};
    // Blocks oldest first (each still newest bar first), as a feed delivers
    // them from a server that sends the oldest part of an answer first.
    std::atomic<bool> OldestBlockFirst{false};
    // Bars of a date-range request, when the range does not say.
    std::atomic<int> RangeBars{10};
    // The most bars a count-back answer holds: the history's length.
    std::atomic<int> HeldBars{1 << 30};
    // When false, QueryInterface refuses IDataFeed2 and the client sees a plain feed, whose
    // RequestHistory goes to the inner feed instead of the generated bars.
    std::atomic<bool> WithFeed2{true};
    // Each answer also carries bars no client asked for: ones without a date
    // (day 0, also with a time of day, and past the year 9999) and, for a
    // date range, one the day before it and one a month after it.
    std::atomic<bool> StrayBars{false};
    // Each answer starts over after its first block, as the online feed's
    // after a dropped connection: BeginHistory again, then the whole answer.
    std::atomic<bool> RestartAfterFirstBlock{false};
    // What the last history request asked for.
    std::mutex ParamsLock;
    // Guarded by ParamsLock, which a reader should hold if requests may run on another thread.
    // Only RequestHistoryPartially writes it; a plain RequestHistory or a request refused for its
    // empty symbol leaves the earlier value.
    THistoryParams LastParams{};
    // The names RequestLookupSymbols matches against. They are read without a lock, so change them
    // only while no lookup is running.
    std::vector<std::string> Symbols{"MRVT", "MRVT.X", "IVR"};

private:
    std::vector<THistoryData> FBars; // under ParamsLock
    // Together with the size of FBars, these three tell Bars which request the kept bars were made
    // for. If one of the four differs, the bars are made anew.
    uint8_t FBarsPeriodicity = 0;
    int32_t FBarsInterval = 0;
    double FBarsStart = 0;

public:
    // Both interface ids yield the same object. WithFeed2 is looked at on each call, so switching
    // it off does not take back a pointer handed out earlier.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == IDataFeed::IID || (iid == IDataFeed2::IID && WithFeed2)) {
            *obj = static_cast<IDataFeed2*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // References are not counted: the object's lifetime is its creator's business, and a surplus
    // or missing Release changes nothing.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // The plain request bypasses everything generated here: LastParams, HeldBars, the block
    // switches and the stray bars have no effect on it, and it needs an inner feed.
    bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override
    {
        return Inner->RequestHistory(listener, ident, params);
    }
    void UnregisterListener(IDataFeedListener* listener) override
    {
        // Checked, unlike in most forwarding calls, so that a listener which only asked for
        // generated history can also sign off when there is no inner feed.
        if (Inner)
            Inner->UnregisterListener(listener);
    }
    // Generated histories are complete before their request returns, so only the inner feed can
    // have something to cancel; without one the result is false.
    bool CancelHistories(IDataFeedListener* listener) override { return Inner && Inner->CancelHistories(listener); }

    // Asks the inner feed directly and turns its result into one ReceiveSymbolInfo call. A symbol
    // that is not found is still answered, with a last argument of 0, and the method still returns
    // true; false is kept for the empty symbol, which gets no callback.
    bool RequestSymbolInfo(IDataFeedListener* listener, const char* ident) override
    {
        if (!*ident)
            return false;
        TSymbolInfo info;
        // Fields that neither the inner feed nor the lines below fill must reach the listener as
        // zeros, not as leftover stack contents.
        std::memset(&info, 0, sizeof info);
        bool found = false;
        try {
            // An exception from the inner feed leaves found at false, so the listener gets a "not
            // found" answer rather than the caller an exception.
            found = Inner->GetSymbolInfo(ident, info);
        } catch (...) {
        }
        if (found) {
            // For a known symbol these fields replace what the inner feed supplied, so their
            // values do not depend on it; fields not set here keep the inner feed's values.
            StringToFixedField(std::string("Description of ") + ident, info.Description, sizeof info.Description);
            StringToFixedField("NAVREX", info.Exchange, sizeof info.Exchange);
            info.Session1Start = 570;
            info.Session1End = 600;
            info.Session1Days = 62;
            info.PointValue = 1;
            info.MinMove = 0.01;
        }
        listener->ReceiveSymbolInfo(this, ident, info, found ? 1 : 0);
        return true;
    }

    // Matches Symbols by prefix, with case taken into account: "MRVT" gives MRVT and MRVT.X, "I"
    // gives IVR, and an empty pattern gives all the names.
    bool RequestLookupSymbols(IDataFeedListener* listener, TLookupSymbolParams& params) override
    {
        Inner->RequestLookupSymbols(listener, params);
        // The length is passed explicitly, so the pattern needs no terminator, and it is capped at
        // 15 so that a larger Length does not widen the read.
        const std::string pattern(params.Pattern.Chars, std::min<size_t>(params.Pattern.Length, 15));
        std::vector<TSymbolInfo> rows;
        for (const std::string& s : Symbols)
            if (s.compare(0, pattern.size(), pattern) == 0) {
                TSymbolInfo info;
                std::memset(&info, 0, sizeof info);
                StringToFixedField(s, info.Ident, sizeof info.Ident);
                StringToFixedField(s + " Corporation", info.Description, sizeof info.Description);
                StringToFixedField("NAVREX", info.Exchange, sizeof info.Exchange);
                info.Category = uint8_t(params.Categories);
                rows.push_back(info);
            }
        // No match is still an answer, with a null pointer and a count of 0. The rows live in a
        // local vector, so the listener has to copy what it wants to keep.
        listener->ReceiveLookupSymbols(this,
                                       TSymbolInfoArray{rows.empty() ? nullptr : rows.data(), int32_t(rows.size())});
        return true;
    }

    // count bars, newest first, from the range's start (a count: from day
    // 45000): made once per kind, as a feed's cache holds them.
    const std::vector<THistoryData>& Bars(const THistoryParams& p, int count)
    {
        // The same mutex that guards LastParams, and not a recursive one: a caller that already
        // holds ParamsLock would block itself here.
        std::lock_guard lock(ParamsLock);
        // A date range begins at its own FromDate. ToDate plays no part in the bars; their number
        // comes from the caller.
        const double start = p.RangeKind == rkLastCount ? 45000 : p.Range.FromDate;
        // The doubles are compared exactly, which works because FBarsStart is a plain copy of an
        // earlier start and not recalculated.
        if (int(FBars.size()) == count && FBarsPeriodicity == p.Periodicity && FBarsInterval == p.Interval &&
            FBarsStart == start)
            return FBars;
        // Days for daily bars, Interval minutes for intraday, seconds for ticks.
        const double step = p.Periodicity == hpDaily ? 1.0 : p.Interval > 0 ? p.Interval / 1440.0 : 1.0 / 86400;
        FBars.clear();
        // Counts down so that the newest bar comes first, while i numbers the bars from the
        // oldest. Three daily bars from 45000 have the dates 45002, 45001, 45000 and the closes
        // 102.5, 101.5, 100.5, so a test can tell a bar's place from its prices. A count of zero
        // or less gives no bars.
        for (int i = count - 1; i >= 0; --i) {
            THistoryData bar{};
            bar.DateTime = start + i * step;
            bar.Open = 100 + i;
            bar.High = 101 + i;
            bar.Low = 99 + i;
            bar.Close = 100.5 + i;
            bar.Volume = 1000 + i;
            bar.OpenInterest = i;
            bar.Periodicity = p.Periodicity;
            // Daily bars carry 1440, the minutes of a day, whatever interval was asked for;
            // FBarsInterval below still stores the requested one, because that is what the next
            // call is compared with.
            bar.Interval = p.Periodicity == hpDaily ? 1440 : p.Interval;
            FBars.push_back(bar);
        }
        FBarsPeriodicity = p.Periodicity;
        FBarsInterval = p.Interval;
        FBarsStart = start;
        return FBars;
    }

    // These three requests do nothing and call nobody back, so a listener that waits for an answer
    // to one of them would wait forever.
    void RequestFundamental(IDataFeedListener2*, const char*) override { }
    void RequestNewsgroupObjects(IDataFeedListener2*) override { }
    void RequestNewsgroupContent(IDataFeedListener2*, const TGUID&) override { }

    // Delivers the whole history inside the call: BeginHistory, the blocks, EndHistory,
    // HistoryCompleted. The inner feed is not touched, so this works without one and whatever its
    // status.
    bool RequestHistoryPartially(IDataFeedListener* listener, const char* ident, const THistoryParams& p) override
    {
        if (!*ident)
            return false;
        {
            // The inner scope releases the lock before Bars takes it again further down; held any
            // longer, it would deadlock. It also keeps the lock from being held during the
            // listener's callbacks.
            std::lock_guard lock(ParamsLock);
            LastParams = p;
        }
        const int32_t asked = p.Count;
        // A count-back request is cut to the held length: 500 bars asked with HeldBars at 300
        // gives 300. A date range gets RangeBars bars and ignores HeldBars.
        const int count = p.RangeKind == rkLastCount ? std::min(asked, int32_t(HeldBars.load())) : RangeBars.load();
        void* q = nullptr;
        // A listener with the second interface receives whole blocks; another one gets the same
        // bars in the same order, one ReceiveHistory call each.
        auto* l2 = listener->QueryInterface(IDataFeedListener2::IID, &q) == S_OK ? static_cast<IDataFeedListener2*>(q)
                                                                                 : nullptr;
        const std::vector<THistoryData>* made = &Bars(p, count);
        std::vector<THistoryData> withStrays;
        // An empty history gets no strays, since front() below needs a bar to copy. The strays go
        // into a copy, because made points at the kept bars, which later requests use again.
        if (StrayBars && !made->empty()) {
            withStrays = *made;
            THistoryData stray = withStrays.front();
            std::vector<TDateTime> dates{0, 0.5, 3e6};
            if (p.RangeKind != rkLastCount)
                dates.insert(dates.end(), {p.Range.ToDate + 30, p.Range.FromDate - 1});
            // Each stray is inserted at the front, so they end up in reverse order of dates, ahead
            // of the newest real bar. A date range of 10 bars grows to 15, a count of 10 to 13.
            for (TDateTime d : dates) {
                stray.DateTime = d;
                withStrays.insert(withStrays.begin(), stray);
            }
            made = &withStrays;
        }
        const std::vector<THistoryData>& bars = *made;
        listener->BeginHistory(this, ident);
        // Read once, so that the block starts and the block lengths agree even if BlockSize
        // changes meanwhile. The lower limit of 1 keeps the loop below advancing.
        const size_t size = size_t(std::max(1, BlockSize.load()));
        std::vector<size_t> starts;
        for (size_t at = 0; at < bars.size(); at += size)
            starts.push_back(at);
        // Only the order of the blocks turns round: 10 bars in blocks of 4 start at 8, 4, 0
        // instead of 0, 4, 8, and the short block then comes first.
        if (OldestBlockFirst)
            std::reverse(starts.begin(), starts.end());
        if (RestartAfterFirstBlock && !starts.empty()) {
            // This early block is the newest one even with OldestBlockFirst. The loop further down
            // sends it again, so with 10 bars in blocks of 4 the listener sees 14, and must drop
            // the first 4 at the second BeginHistory to avoid duplicates.
            const size_t n = std::min(size, bars.size());
            if (l2)
                l2->ReceiveHistoryBlock(this, ident, bars.data(), int32_t(n));
            else
                for (size_t i = 0; i < n; ++i)
                    listener->ReceiveHistory(this, ident, bars[i]);
            listener->BeginHistory(this, ident);
        }
        for (size_t at : starts) {
            const size_t n = std::min(size, bars.size() - at);
            if (l2)
                l2->ReceiveHistoryBlock(this, ident, bars.data() + at, int32_t(n));
            else
                for (size_t i = 0; i < n; ++i)
                    listener->ReceiveHistory(this, ident, bars[at + i]);
        }
        // Sent for an empty history too, so a listener can rely on the end of the request being
        // reported.
        listener->EndHistory(this, ident);
        listener->HistoryCompleted(this, ident);
        return true;
    }

    // From here to the end of the class each call goes to the inner feed with its arguments
    // unchanged and without a null check, so Inner must be set for all of them.
    void AddHost(IDataFeedHost* host) override { Inner->AddHost(host); }
    TGUID GetIdent() override { return Inner->GetIdent(); }
    bool BrowseProperties() override { return Inner->BrowseProperties(); }
    QWidget* CreateLookupHandle(QWidget* parent, ILookupListener* listener, int32_t index) override
    {
        return Inner->CreateLookupHandle(parent, listener, index);
    }
    bool DestroyLookup(QWidget* page) override { return Inner->DestroyLookup(page); }
    bool GetActive() override { return Inner->GetActive(); }
    bool EnumExchanges(TEnumTextProc proc, void* data) override { return Inner->EnumExchanges(proc, data); }
    int32_t GetLookupCount() override { return Inner->GetLookupCount(); }
    void GetLookupParams(int32_t index, TLookupParams& result) override { Inner->GetLookupParams(index, result); }
    bool EnumLookupSymbols(int32_t index, TEnumTextProc proc, void* data) override
    {
        return Inner->EnumLookupSymbols(index, proc, data);
    }
    bool GetMarketInfo(const char* market, TMarketInfo& info) override { return Inner->GetMarketInfo(market, info); }
    const char* GetCaption() override { return Inner->GetCaption(); }
    void GetDescription(TDataFeedDescription& desc, int32_t size) override { Inner->GetDescription(desc, size); }
    TDataFeedStatus GetStatus() override { return Inner->GetStatus(); }
    // Returns the inner feed's own data, without the fixed description, exchange and session that
    // RequestSymbolInfo puts over it; the two can differ for the same symbol.
    bool GetSymbolInfo(const char* ident, TSymbolInfo& info) override { return Inner->GetSymbolInfo(ident, info); }
    // Activation concerns the inner feed alone. Generated histories are answered before Activate
    // and after Deactivate as well.
    void Activate(IHalvernApplication* app) override { Inner->Activate(app); }
    void ActivateLookup(int32_t index, TSymbolCategories categories) override
    {
        Inner->ActivateLookup(index, categories);
    }
    void BeginUpdates() override { Inner->BeginUpdates(); }
    void Deactivate() override { Inner->Deactivate(); }
    void EndUpdates() override { Inner->EndUpdates(); }
    void SetParamBlock(const TParamBlock& block) override { Inner->SetParamBlock(block); }
    void GetRegisterInfo(TRegistrationInfo& result) override { Inner->GetRegisterInfo(result); }
    bool Reserved27(IDataFeedListener* listener, int32_t value) override { return Inner->Reserved27(listener, value); }
    bool Reserved28(IDataFeedListener* listener, int32_t value1, int32_t value2) override
    {
        return Inner->Reserved28(listener, value1, value2);
    }
    bool CancelRates(IDataFeedListener* listener) override { return Inner->CancelRates(listener); }
    bool CancelTick(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->CancelTick(listener, ident);
    }
    bool CancelTicks(IDataFeedListener* listener) override { return Inner->CancelTicks(listener); }
    bool CancelBidAsk(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->CancelBidAsk(listener, ident);
    }
    bool CancelBidAsks(IDataFeedListener* listener) override { return Inner->CancelBidAsks(listener); }
    bool RequestSymbolNews(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestSymbolNews(listener, ident);
    }
    bool RequestRate(IDataFeedListener* listener, const char* source, const char* dest) override
    {
        return Inner->RequestRate(listener, source, dest);
    }
    bool RequestTick(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestTick(listener, ident);
    }
    bool RequestBidAsk(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestBidAsk(listener, ident);
    }
    bool RequestNews(IDataFeedListener* listener, TNewsParams params) override
    {
        return Inner->RequestNews(listener, params);
    }
    bool CancelNews(IDataFeedListener* listener) override { return Inner->CancelNews(listener); }
    bool RequestNewsgroups(IDataFeedListener* listener) override { return Inner->RequestNewsgroups(listener); }
    bool RequestNewsBody(IDataFeedListener* listener, const TGUID& ident) override
    {
        return Inner->RequestNewsBody(listener, ident);
    }
    bool RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime) override
    {
        return Inner->RequestNewsHistory(listener, firstDateTime);
    }
    int32_t GetParamCount() override { return Inner->GetParamCount(); }
    IInternalParam* GetParam(int32_t index) override { return Inner->GetParam(index); }
    int32_t GetVerbCount() override { return Inner->GetVerbCount(); }
    void GetVerb(int32_t index, TDataFeedVerbInfo& verb) override { Inner->GetVerb(index, verb); }
    void ExecuteVerb(int32_t index) override { Inner->ExecuteVerb(index); }
    uint16_t GetLeadersCategoriesCount(IDataFeedListener* listener) override
    {
        return Inner->GetLeadersCategoriesCount(listener);
    }
    void GetLeadersCategoryDescription(IDataFeedListener* listener, uint16_t category, char (&result)[256]) override
    {
        Inner->GetLeadersCategoryDescription(listener, category, result);
    }
    bool CancelLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        return Inner->CancelLeaders(listener, market, category);
    }
    bool CancelAllLeaders(IDataFeedListener* listener) override { return Inner->CancelAllLeaders(listener); }
    void GetLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        Inner->GetLeaders(listener, market, category);
    }
    bool RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override
    {
        return Inner->RequestLeaders(listener, market, category);
    }
    void RequestSymbolList(IDataFeedListener* listener, const char* exchange, TSymbolCategories categories) override
    {
        Inner->RequestSymbolList(listener, exchange, categories);
    }
    bool CreateFuture(IDataFeedListener* listener, const char* root, int32_t month, int32_t year, const char* market,
                      char* symbolBuf, int32_t bufSize) override
    {
        return Inner->CreateFuture(listener, root, month, year, market, symbolBuf, bufSize);
    }
    bool RequestSnapshot(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestSnapshot(listener, ident);
    }
    bool Reserved59(int32_t value1, int32_t value2, int32_t value3) override
    {
        return Inner->Reserved59(value1, value2, value3);
    }
    bool CreateOption(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                      TOptionType optionType, double strikePrice, const char* market, char* symbolBuf,
                      int32_t bufSize) override
    {
        return Inner->CreateOption(listener, root, month, year, optionType, strikePrice, market, symbolBuf, bufSize);
    }
    int32_t GetMarketCount() override { return Inner->GetMarketCount(); }
    void GetMarket(int32_t index, char* buffer, int32_t bufSize) override { Inner->GetMarket(index, buffer, bufSize); }
    bool RequestOptionChain(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestOptionChain(listener, ident);
    }
    bool RequestFutureChain(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestFutureChain(listener, ident);
    }
    bool RequestSymbolChain(IDataFeedListener* listener, const char* ident) override
    {
        return Inner->RequestSymbolChain(listener, ident);
    }
    bool RequestMarkets(IDataFeedListener* listener) override { return Inner->RequestMarkets(listener); }
    bool RequestLeadersCategories(IDataFeedListener* listener) override
    {
        return Inner->RequestLeadersCategories(listener);
    }
    void RemoveHost(IDataFeedHost* host) override { Inner->RemoveHost(host); }
    void RequestUserInfo(IDataFeedListener* listener) override { Inner->RequestUserInfo(listener); }
    void Reserved71(int32_t value) override { Inner->Reserved71(value); }
    void ShowAbout() override { Inner->ShowAbout(); }
};
