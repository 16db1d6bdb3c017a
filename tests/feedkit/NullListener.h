/*
 * Lets a test hand a listener to a feed without handling every callback: the ones given here drop
 * their arguments. AddRef and Release count nothing and never delete, so the test owns the object
 * and must keep it alive while a feed may still call it.
 */
#pragma once
// A listener that does nothing; tests override the callbacks they watch.
#include "core/contract/EmptyDataFeedListener.h"

class TNullListener : public TEmptyDataFeedListener<IDataFeedListener3> {
public:
    virtual ~TNullListener() = default;

    // When false, QueryInterface refuses the third interface and still answers the first two.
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

    const char* GetListenerName() override { return "TNullListener"; }
    void ReceiveFundamental(IDataFeed2*, const char*) override {}
    void ReceiveNewsgroupObjects(IDataFeed2*, const TNewsgroupObject*, int32_t) override {}
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID&, const TGUID*, int32_t) override {}
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData*, int32_t) override {}
    void ReceiveBidAskReset(IDataFeed*, const char*) override {}
};
