#pragma once
// The data server's symbol records as the contract's symbol information.
#include "core/contract/DataFeedTypes.h"
#include "serverfeed/client/KvtRecords.h"

#include <string>

// Fills info from the record and, when given, the instrument (157 bytes) and
// trading (14 bytes) blocks. True when the record has at least one series.
//
// Dates come from the intraday and longer series (minute stamps); a tick
// series counts as the finest history without dates. The periodicity and
// interval are those of the finest series.
bool FillSymbolInfo(const TKvtSymbolRecord& record, TSymbolInfo& info, const uint8_t* instrument = nullptr,
                    const uint8_t* trading = nullptr);
// A chain row: identity, root and exchange from its record, the underlying
// symbol, strike, option type and expiration from its contract data.
void FillChainInfo(const TChainRow& row, TSymbolInfo& info);
// Whether a symbol-information reply answers what was asked: a known
// symbol whose record names the symbol asked for (as far as its 15
// characters hold it), with a time zone and a price scale this system has.
// Any other reply is garbage and informs of nothing.
bool AnswersSymbolInfo(const TClientSymbolInfo& reply, const std::string& asked);
