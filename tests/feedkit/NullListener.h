#pragma once
// A listener that does nothing; tests override the callbacks they watch.
#include "core/contract/DataFeedIntf.h"

class TNullListener : public IDataFeedListener3 {
public:
    virtual ~TNullListener() = default;

    bool Level3 = true; // answers IDataFeedListener3
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == IDataFeedListener::IID || iid == IDataFeedListener2::IID ||
            (Level3 && iid == IDataFeedListener3::IID)) {
            *obj = static_cast<IDataFeedListener3*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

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
    const char* GetListenerName() override { return "TNullListener"; }
    void ReceiveLeaders(IDataFeed*, const char*, uint16_t, const char*) override {}
    void ReceiveUserInfo(IDataFeed*, const char*) override {}
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray) override {}
    void Reserved30(IDataFeed*, int32_t) override {}
    void ReceiveFundamental(IDataFeed2*, const char*) override {}
    void ReceiveNewsgroupObjects(IDataFeed2*, const TNewsgroupObject*, int32_t) override {}
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID&, const TGUID*, int32_t) override {}
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData*, int32_t) override {}
    void ReceiveBidAskReset(IDataFeed*, const char*) override {}
};
