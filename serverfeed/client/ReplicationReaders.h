#pragma once
#include "serverfeed/client/KvtMarkets.h"

#include "platform/Guid.h"
#include "platform/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

// Readers of the replication stream: each reads at the stream's position and
// raises EReadError when the stream ends early.
namespace kvtread {
uint8_t Byte(TStream& s);
int32_t Int32(TStream& s);
void TwoInt32(TStream& s, int32_t& a, int32_t& b);
uint16_t Word(TStream& s);
TGUID Guid(TStream& s);
std::string String(TStream& s);
void StringWord(TStream& s, std::string& text, uint16_t& value);
void StringByte(TStream& s, std::string& text, uint8_t& value);
void StringList(TStream& s, std::string& text, std::vector<std::string>& list);
void String33(TStream& s, std::string& text, uint8_t (&bytes)[33]);
void FiveDoubles(TStream& s, double (&values)[5]);
// 40 bytes into offsets 4..43 of a 44-byte record whose first word is -1.
void HistoryRecord(TStream& s, uint8_t (&record)[44]);
// A 400-byte symbol record zero-filled, 152 bytes read into offsets 248..399.
void ShortSymbol(TStream& s, uint8_t (&record)[400]);
// A present byte and a GUID, then the block when present (else zeros).
bool InstrumentBlock(TStream& s, TGUID& guid, uint8_t (&block)[157]);
bool TradingBlock(TStream& s, TGUID& guid, uint8_t (&block)[14]);
void ShortMarket(TStream& s, TWydMarket& market);
void LongMarket(TStream& s, TWydMarket& market);
} // namespace kvtread
