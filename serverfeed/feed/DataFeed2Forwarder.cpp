/*
 * Answers a query for IDataFeed2 with this object and hands other queries to the feed. The four
 * added requests go to the module with their arguments unchanged.
 */
#include "serverfeed/feed/DataFeed2Forwarder.h"

#include "serverfeed/feed/MainOnlineDataFeed.h"

HRESULT TOnlineDataFeed2::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IDataFeed2::IID) {
        *obj = static_cast<IDataFeed2*>(this);
        return S_OK;
    }
    return F.QueryInterface(iid, obj);
}

void TOnlineDataFeed2::RequestFundamental(IDataFeedListener2* listener, const char* ident)
{
    M.RequestFundamental(listener, ident);
}

void TOnlineDataFeed2::RequestNewsgroupObjects(IDataFeedListener2* listener)
{
    M.RequestNewsgroupObjects(listener);
}

void TOnlineDataFeed2::RequestNewsgroupContent(IDataFeedListener2* listener, const TGUID& newsgroup)
{
    M.RequestNewsgroupContent(listener, newsgroup);
}

bool TOnlineDataFeed2::RequestHistoryPartially(IDataFeedListener* listener, const char* ident,
                                               const THistoryParams& params)
{
    return M.RequestHistoryPartially(listener, ident, params);
}
