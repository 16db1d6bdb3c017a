#pragma once
// The feed's requests whose bodies the client's request headers declare.
// Kept apart from the feed's units: those headers and the host contract
// both name a TLookupParams, so no unit may include both.
#include "platform/Guid.h"

#include <cstdint>
#include <string>
#include <vector>

class TKvtClient;

// Each returns the request id, 0 when the client made no request.
int32_t SendLookup(TKvtClient& client, const std::string& pattern, const std::string& exchange, uint16_t options,
                   uint16_t categories);
int32_t SendSymbolInfo(TKvtClient& client, const std::string& ident);
// groups: 16 bytes per newsgroup GUID.
int32_t SendNewsSubscription(TKvtClient& client, const std::vector<uint8_t>& groups);
int32_t SendNewsHistory(TKvtClient& client, double firstDateTime);
int32_t SendNewsBody(TKvtClient& client, const TGUID& story);
