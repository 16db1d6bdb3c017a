/*
 * Decodes the fields of a replication record by consuming bytes at the stream's position, the
 * compound readers being built from the basic ones. Nothing here rewinds or checks a field's type,
 * so callers must read in exactly the order the fields were written; one wrong reader shifts all
 * that follow. When a read raises midway, outputs filled before it keep their new values.
 */
#include "serverfeed/client/ReplicationReaders.h"

#include "serverfeed/client/FeedSupport.h"

#include "base/Conversions.h"
#include "platform/Exception.h"

#include <cstring>

namespace kvtread {

uint8_t Byte(TStream& s)
{
    return s.ReadValue<uint8_t>();
}
int32_t Int32(TStream& s)
{
    return s.ReadValue<int32_t>();
}
uint16_t Word(TStream& s)
{
    return s.ReadValue<uint16_t>();
}

void TwoInt32(TStream& s, int32_t& a, int32_t& b)
{
    a = Int32(s);
    b = Int32(s);
}

TGUID Guid(TStream& s)
{
    TGUID g;
    s.ReadBuffer(&g, sizeof g);
    return g;
}

// A chunked string that must be whole: its bytes end with the stream only
// when the last chunk is complete.
std::string String(TStream& s)
{
    std::string text;
    for (;;) {
        const uint8_t n = Byte(s);
        // A length byte of 255 means another chunk follows. 300 characters come as 255 then 45,
        // and exactly 255 as 255 then a closing 0, which appends nothing and ends the loop.
        const size_t at = text.size();
        text.resize(at + n);
        s.ReadBuffer(text.data() + at, n);
        if (n < 255)
            return text;
    }
}

void StringWord(TStream& s, std::string& text, uint16_t& value)
{
    text = String(s);
    value = Word(s);
}

void StringByte(TStream& s, std::string& text, uint8_t& value)
{
    text = String(s);
    value = Byte(s);
}

void StringList(TStream& s, std::string& text, std::vector<std::string>& list)
{
    text = String(s);
    ReadStringList(s, list);
}

void String33(TStream& s, std::string& text, uint8_t (&bytes)[33])
{
    text = String(s);
    s.ReadBuffer(bytes, sizeof bytes);
}

void FiveDoubles(TStream& s, double (&values)[5])
{
    s.ReadBuffer(values, sizeof values);
}

void HistoryRecord(TStream& s, uint8_t (&record)[44])
{
    const int32_t none = -1;
    std::memcpy(record, &none, 4);
    s.ReadBuffer(record + 4, 40);
}

void ShortSymbol(TStream& s, uint8_t (&record)[400])
{
    std::memset(record, 0, sizeof record);
    s.ReadBuffer(record + 248, 152);
}

namespace {

template <size_t N> bool OptionalBlock(TStream& s, TGUID& guid, uint8_t (&block)[N])
{
    const bool present = Byte(s) != 0;
    // The GUID is in the stream even when the block is absent, so it is read before the flag is
    // tested.
    guid = Guid(s);
    if (present)
        s.ReadBuffer(block, N);
    else
        std::memset(block, 0, N);
    return present;
}

void Market(TStream& s, TWydMarket& market, int size)
{
    // The buffer holds a full record, so size must not exceed it; LoadFromBuffer gets the size to
    // tell the layouts apart.
    uint8_t record[sizeof(TWydMarketRecord)];
    s.ReadBuffer(record, size);
    market.LoadFromBuffer(record, size);
}

} // namespace

bool InstrumentBlock(TStream& s, TGUID& guid, uint8_t (&block)[157])
{
    return OptionalBlock(s, guid, block);
}
bool TradingBlock(TStream& s, TGUID& guid, uint8_t (&block)[14])
{
    return OptionalBlock(s, guid, block);
}
void ShortMarket(TStream& s, TWydMarket& market)
{
    Market(s, market, ShortMarketSize);
}
void LongMarket(TStream& s, TWydMarket& market)
{
    Market(s, market, LongMarketSize);
}

} // namespace kvtread
