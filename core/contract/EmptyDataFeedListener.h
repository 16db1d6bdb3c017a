/*
 * Gives a listener class ready overrides to inherit, placed between it and the interface passed as
 * I. A feed's call through that interface reaches the listener's own override where it has one,
 * and otherwise ends here without effect. No state is kept, so the overrides need no particular
 * order of calls.
 */
#pragma once
// The callbacks of a data-feed listener that do nothing, so that a listener
// writes only those it handles. I is the listener level it answers
// (IDataFeedListener or a descendant); the identity calls stay its own.
#include "core/contract/DataFeedIntf.h"

template <class I = IDataFeedListener> class TEmptyDataFeedListener : public I {
public:
    void ReceiveSymbolInfo(IDataFeed*, const char*, const TSymbolInfo&, LongBool) override {}
    void ReceiveTick(IDataFeed*, const char*, LongBool, const TTickData&) override {}
    void ReceiveRate(IDataFeed*, const char*, const char*, LongBool, const TRateData&) override {}
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData&) override {}
    void Reserved7(IDataFeed*, const char*, const TSymbolInfo&) override {}
    void Reserved8(IDataFeed*, const TListenerReserved8&) override {}
    void ReceiveBidAsk(IDataFeed*, const char*, int32_t, const TBidAsk&) override {}
    void ReceiveNews(IDataFeed*, const TGUID&, const TGUID&, TDateTime, const char*) override {}
    void ReceiveNewsBody(IDataFeed*, const TGUID&, const char*) override {}
    void BeginHistory(IDataFeed*, const char*) override {}
    void EndHistory(IDataFeed*, const char*) override {}
    void HistoryCompleted(IDataFeed*, const char*) override {}
    // Passing the array by value copies only pointer and count; an override that keeps the items
    // copies them, as TDataFeedContainer does.
    void ReceiveNewsgroups(IDataFeed*, TNewsgroupItems) override {}
    void BeginNewsHistory(IDataFeed*) override {}
    void EndNewsHistory(IDataFeed*) override {}
    void ReceiveNewsHistory(IDataFeed*, const TGUID&, const TGUID&, TDateTime, const char*) override {}
    void ReceiveSymbolList(IDataFeed*, TSymbolInfoArray) override {}
    void ReceiveTickSnapshot(IDataFeed*, const char*, LongBool, const TTickData&) override {}
    void ReceiveOptionChain(IDataFeed*, const char*, TSymbolInfoArray) override {}
    void ReceiveFutureChain(IDataFeed*, const char*, const char*) override {}
    void ReceiveSymbolChain(IDataFeed*, const char*, const char*) override {}
    void ReceiveMarkets(IDataFeed*, const char*) override {}
    void ReceiveLeadersCategories(IDataFeed*, const char*) override {}
    // Null rather than an empty string, so a caller tests the result before reading it as text.
    const char* GetListenerName() override { return nullptr; }
    void ReceiveLeaders(IDataFeed*, const char*, uint16_t, const char*) override {}
    void ReceiveUserInfo(IDataFeed*, const char*) override {}
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray) override {}
    void Reserved30(IDataFeed*, int32_t) override {}
};
