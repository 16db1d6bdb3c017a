#pragma once
// The data server's encoders of the wire forms: frames, chunked strings,
// 6-byte reals, compact counts and prices, listener records, the address
// reply and the login block. Written for the server alone, so that the
// client's decoders are checked against a second implementation.
#include <cstdint>
#include <string>
#include <vector>

namespace dsrv {

using TBytes = std::vector<uint8_t>;

void PutU8(TBytes& out, uint8_t v);
void PutU16(TBytes& out, uint16_t v);
void PutU32(TBytes& out, uint32_t v);
void PutI32(TBytes& out, int32_t v);
void PutF32(TBytes& out, float v);
void PutF64(TBytes& out, double v);
// Length byte and bytes; chunks of 255 are followed by another chunk.
void PutChunked(TBytes& out, const std::string& s);
// [id][length][payload]
void PutFrame(TBytes& out, int32_t id, const uint8_t* payload, size_t size);
inline void PutFrame(TBytes& out, int32_t id, const TBytes& payload)
{
    PutFrame(out, id, payload.data(), payload.size());
}

// 6-byte real of v: exponent byte (0 for zero), 39-bit fraction little-endian,
// sign in bit 7 of the last byte.
void PutReal48(TBytes& out, double v);
// Values below 2^31 as one word with bit 31 set, larger ones as two words.
void PutCompactCount(TBytes& out, uint64_t v);

// A tick: the fields whose bit is set in mask (field order 0..13).
struct TServerTick {
    uint16_t Mask = 0;
    double Values[14] = {};
};
enum TTickForm { tfPlain, tfCompactSingle, tfCompactReal48, tfCompactFullTime };
// A whole listener record (header byte and body). kind 0 tick, 3 snapshot.
// In the compact time-of-day form Values[0] is milliseconds since midnight.
TBytes EncodeTickRecord(uint8_t kind, const TServerTick& tick, TTickForm form);
// The same record appended to out.
void PutTickRecord(TBytes& out, uint8_t kind, const TServerTick& tick, TTickForm form);

// One book level: side 4 bid / 5 ask.
struct TServerLevel {
    uint8_t Side = 4;
    int32_t Position = 0;
    double Count = 0, Volume = 0, Price = 0;
};
TBytes EncodePlainLevelRecord(const TServerLevel& level);
// wideCount: a 16-bit order count; real48: 6-byte price.
TBytes EncodeCompactLevelRecord(const TServerLevel& level, bool wideCount, bool real48);
// Ten bid then ten ask levels of (count, volume, price).
TBytes EncodeFullBookRecord(const TServerLevel (&bids)[10], const TServerLevel (&asks)[10]);
TBytes EncodeBookResetRecord();

// zlib stream of the address reply: move flag and host.
TBytes EncodeAddressReply(bool move, const std::string& host);
TBytes Deflate(const TBytes& plain);

// The login block read back: false when it is not four whole fields.
struct TLoginFields {
    std::string Login, Password, Description, Version;
};
bool DecodeLoginBlock(const uint8_t* data, size_t size, uint8_t key, TLoginFields& fields);

} // namespace dsrv

namespace dsrv {

// One packed history column of values of width bits (16 or 32): its length
// word, base, mask and the bit stream of the differences.
void PutPackedColumn(TBytes& out, const std::vector<uint32_t>& values, int width);

// A bar as the packed form carries it (prices and volumes as singles).
struct TPackedBar {
    double DateTime = 0;
    float Open = 0, High = 0, Low = 0, Close = 0, Volume = 0, OpenInterest = 0;
};
// A packed history block: period -1 ticks, 1440 daily, otherwise bars.
TBytes EncodePackedHistory(int16_t period, const std::vector<TPackedBar>& bars);

// Bytes 4..43 of the 44-byte stored history record of a bar: prices in units
// of 10^(exponent - 4); a tick keeps its milliseconds within the minute.
struct TRecordBar {
    double DateTime = 0;
    double Open = 0, High = 0, Low = 0, Close = 0;
    int64_t Volume = 0, OpenInterest = 0;
    bool Tick = false;
};
void PutHistoryRecord(TBytes& out, const TRecordBar& bar, int exponent);

} // namespace dsrv
