#pragma once
// The data server's answers to the requests beyond the session start and
// the real-time stream, made from the synthetic data.
#include "tools/dataserver/DataServer.h"
#include "tools/dataserver/SyntheticMarket.h"
#include "tools/dataserver/SyntheticNews.h"

#include <set>
#include <string>
#include <unordered_set>

namespace dsrv {

// What the answers are made of.
struct TServerData {
    TServerData(uint64_t seed, double now) : Market(seed), News(seed, now) {}
    TSyntheticMarket Market;
    TSyntheticNews News;
    int32_t SymbolLimit = 500;
    THistoryMode HistoryMode = hmNormal;
    // hmRestart: the series (symbol/periodicity) whose first reply was cut.
    std::set<std::string> CutSeries;
    TSymbolInfoMode SymbolInfoMode = siNormal;
    // Symbol-information replies of the hostile mode so far.
    uint64_t HostileInfoReplies = 0;
    // Every news body is answered empty (a server that never has the text).
    bool EmptyNewsBodies = false;
    // The reply every news body request gets when not empty: one long line.
    TBytes LongNewsBody;
    // An option chain of this many rows (0: two expirations of five strikes).
    int ChainRows = 0;
    // The options of such a chain: nobody quotes them, so their subscriptions
    // are refused without a synthetic symbol made for each.
    std::unordered_set<std::string> QuietSymbols;
};

// Bars per frame of a block-by-block history reply, and the largest frame of
// a whole-history reply.
constexpr size_t HistoryBlockBars = 2000;
constexpr size_t HistoryFrameBytes = 65536;

// Answers one request frame; false for a command it does not answer.
bool AnswerRequest(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size);
// Symbols, news, markets, leaders, chains and the account.
bool AnswerInfoRequest(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size);
// The 400-byte symbol record of a symbol.
TBytes SymbolRecordOf(const TSyntheticSymbol& s);
// The 107-byte records of the markets (in use, GUID, ident, description,
// zone, modified, two sessions).
std::vector<TBytes> MarketRecords(TServerData& data);
// The leaders text of a market and category (1 gainers, 2 losers, 3 most
// active): lines of symbol;price;change;volume.
TBytes LeadersText(TServerData& data, const std::string& market, uint16_t category);

} // namespace dsrv
