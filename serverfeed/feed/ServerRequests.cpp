/*
 * Packs the feed's arguments into the client's parameter structures and hands each to SendRequest
 * with its command, returning the request id unchanged. Nothing is stored here: the caller keeps
 * the id to match the answer.
 */
#include "serverfeed/feed/ServerRequests.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtInfoRequests.h"

int32_t SendLookup(TKvtClient& client, const std::string& pattern, const std::string& exchange, uint16_t options,
                   uint16_t categories)
{
    const TLookupParams p = MakeLookupParams(pattern, exchange, options, categories);
    return client.SendRequest(kvt::cmdLookupSymbol, &p);
}

int32_t SendSymbolInfo(TKvtClient& client, const std::string& ident)
{
    const TSymbolInfoParams p = MakeSymbolInfoParams(ident);
    return client.SendRequest(kvt::cmdGetSymbolInfo, &p);
}

int32_t SendNewsSubscription(TKvtClient& client, const std::vector<uint8_t>& groups)
{
    // The size counts bytes, not newsgroups: three groups give 48. The structure points into
    // groups and does not copy it.
    const TSubscribeNewsParams p{0, static_cast<int32_t>(groups.size()), groups.data()};
    return client.SendRequest(kvt::cmdSubscribeNews, &p);
}

int32_t SendNewsHistory(TKvtClient& client, double firstDateTime)
{
    const TNewsHistoryParams p{0, firstDateTime};
    return client.SendRequest(kvt::cmdGetNewsHistory, &p);
}

int32_t SendNewsBody(TKvtClient& client, const TGUID& story)
{
    const TNewsBodyParams p{0, story};
    return client.SendRequest(kvt::cmdGetNewsBody, &p);
}
