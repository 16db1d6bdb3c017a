/*
 * Builds, byte by byte, the frames and records the data server sends, and reads back a login
 * block. Most functions append to a buffer the caller owns, while those returning TBytes start a
 * fresh one, so the order of the Put calls is the wire layout. Larger forms are stacked on the
 * small ones: ticks and book levels use the compact count and the 6-byte real, and packed history
 * goes column by column through a bit writer. No state is kept between calls.
 */
#include "tools/dataserver/ServerEncoders.h"

#include "serverfeed/client/KvtProtocol.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace dsrv {

namespace {

// Copies the value as it lies in memory, so the byte order is the host's and the width is that of
// T. An argument of another type changes the layout.
template <typename T> void Put(TBytes& out, T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof b);
}

} // namespace

void PutU8(TBytes& out, uint8_t v)
{
    out.push_back(v);
}
void PutU16(TBytes& out, uint16_t v)
{
    Put(out, v);
}
void PutU32(TBytes& out, uint32_t v)
{
    Put(out, v);
}
void PutI32(TBytes& out, int32_t v)
{
    Put(out, v);
}
void PutF32(TBytes& out, float v)
{
    Put(out, v);
}
void PutF64(TBytes& out, double v)
{
    Put(out, v);
}

void PutChunked(TBytes& out, const std::string& s)
{
    size_t at = 0;
    for (;;) {
        const size_t n = std::min<size_t>(s.size() - at, 255);
        out.push_back(uint8_t(n));
        out.insert(out.end(), s.begin() + long(at), s.begin() + long(at + n));
        at += n;
        // A chunk of 255 promises another, so a string of exactly 255 bytes ends with a zero
        // length byte. 600 bytes go as 255, 255 and 90, and an empty string as one zero byte.
        if (n < 255)
            return;
    }
}

void PutFrame(TBytes& out, int32_t id, const uint8_t* payload, size_t size)
{
    PutI32(out, id);
    PutI32(out, int32_t(size));
    out.insert(out.end(), payload, payload + size);
}

// 1.0 gives exponent byte 129 and a zero fraction; -1.5 gives 129 and the fraction 2^38, whose top
// byte 0x40 becomes 0xC0 with the sign. NaN and infinities come out as six zero bytes, like zero.
void PutReal48(TBytes& out, double v)
{
    uint8_t b[6] = {};
    if (v != 0 && std::isfinite(v)) {
        int ex;
        const double m = std::frexp(std::fabs(v), &ex);                    // |v| = m * 2^ex, m in [0.5, 1)
        int e = ex + 128;                                                  // |v| = (2m) * 2^(e - 129)
        uint64_t f = uint64_t(std::llround((2 * m - 1) * 549755813888.0)); // 2^39
        // Rounding can carry the fraction up to 2^39, one bit too many: the value is then the next
        // power of two.
        if (f >> 39) {
            f = 0;
            ++e;
        }
        // Exponent 0 is kept for zero, so a magnitude outside 1..255 leaves the six bytes zero.
        if (e > 0 && e < 256) {
            b[0] = uint8_t(e);
            for (int i = 1; i <= 5; ++i) {
                b[i] = uint8_t(f & 0xFF);
                f >>= 8;
            }
            if (v < 0)
                b[5] |= 0x80;
        }
    }
    out.insert(out.end(), b, b + 6);
}

void PutCompactCount(TBytes& out, uint64_t v)
{
    if (v < 0x80000000ull) {
        PutU32(out, uint32_t(v) | 0x80000000u);
    } else {
        // A clear bit 31 announces the second word, so bit 63 of the value is lost. 2^32 + 7 goes
        // as the words 1 and 7, while 5 goes as 0x80000005 alone.
        PutU32(out, uint32_t(v >> 32) & 0x7FFFFFFFu);
        PutU32(out, uint32_t(v));
    }
}

TBytes EncodeTickRecord(uint8_t kind, const TServerTick& tick, TTickForm form)
{
    TBytes out;
    PutTickRecord(out, kind, tick, form);
    return out;
}

// The mask is written as given, but only bits 0 to 13 add a field. Fields carry no tag, so they
// must follow in ascending bit order for a reader to place them.
void PutTickRecord(TBytes& out, uint8_t kind, const TServerTick& tick, TTickForm form)
{
    uint8_t header = kind;
    if (form != tfPlain)
        header |= kvt::RecordCompact;
    if (form == tfCompactReal48)
        header |= kvt::RecordReal48;
    if (form == tfCompactFullTime)
        header |= kvt::RecordFullTime;
    PutU8(out, header);
    PutU16(out, tick.Mask);
    for (int i = 0; i < 14; ++i) {
        if (!((tick.Mask >> i) & 1))
            continue;
        const double v = tick.Values[i];
        if (form == tfPlain) {
            PutF64(out, v);
        } else if (i == 0) {
            if (form == tfCompactFullTime)
                PutF64(out, v);
            else
                PutU32(out, uint32_t(v));
        } else if (kvt::IsPriceField(i)) {
            if (form == tfCompactReal48)
                PutReal48(out, v);
            else
                PutF32(out, float(v));
        } else {
            // Drops any fraction; the value must not be negative, as its conversion to unsigned
            // would be undefined.
            PutCompactCount(out, uint64_t(v));
        }
    }
}

TBytes EncodePlainLevelRecord(const TServerLevel& level)
{
    TBytes out;
    PutU8(out, kvt::rkBookLevel);
    PutU8(out, level.Side);
    PutI32(out, level.Position);
    PutF64(out, level.Count);
    PutF64(out, level.Volume);
    PutF64(out, level.Price);
    return out;
}

TBytes EncodeCompactLevelRecord(const TServerLevel& level, bool wideCount, bool real48)
{
    TBytes out;
    PutU8(out, uint8_t(kvt::rkBookLevel | kvt::RecordCompact | (real48 ? kvt::RecordReal48 : 0)));
    // Only four bits hold the position, so 16 would read as 0. A bid at position 3 with a wide
    // count gives 0xA3.
    uint8_t b = uint8_t(level.Position & 0x0F);
    if (level.Side == kvt::BookBid)
        b |= 0x80;
    if (wideCount)
        b |= 0x20;
    PutU8(out, b);
    if (wideCount)
        PutU16(out, uint16_t(level.Count));
    else
        PutU8(out, uint8_t(level.Count));
    PutCompactCount(out, uint64_t(level.Volume));
    if (real48)
        PutReal48(out, level.Price);
    else
        PutF32(out, float(level.Price));
    return out;
}

// Side and Position are not written: a level's place among the twenty tells both, so the arrays
// must be in book order. The record is 1 + 20 * 24 = 481 bytes.
TBytes EncodeFullBookRecord(const TServerLevel (&bids)[10], const TServerLevel (&asks)[10])
{
    TBytes out;
    PutU8(out, kvt::rkFullBook);
    for (const auto* side : {&bids, &asks})
        for (const TServerLevel& l : *side) {
            PutF64(out, l.Count);
            PutF64(out, l.Volume);
            PutF64(out, l.Price);
        }
    return out;
}

TBytes EncodeBookResetRecord()
{
    return TBytes{kvt::rkBookReset};
}

TBytes Deflate(const TBytes& plain)
{
    // Room for the worst case; compress then sets size to the bytes really used, and the buffer is
    // cut to that.
    uLongf size = compressBound(uLong(plain.size()));
    TBytes out(size);
    if (compress(out.data(), &size, plain.data(), uLong(plain.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

TBytes EncodeAddressReply(bool move, const std::string& host)
{
    TBytes plain;
    PutU8(plain, move ? 1 : 0);
    PutChunked(plain, host);
    return Deflate(plain);
}

// Length bytes are XORed with the key just as the text is. On false, the fields read before the
// failure are already overwritten.
bool DecodeLoginBlock(const uint8_t* data, size_t size, uint8_t key, TLoginFields& fields)
{
    std::string* parts[4] = {&fields.Login, &fields.Password, &fields.Description, &fields.Version};
    size_t at = 0;
    for (std::string* p : parts) {
        if (at >= size)
            return false;
        const size_t n = uint8_t(data[at++] ^ key);
        // Compared with what is left, which cannot wrap because at never passes size.
        if (n > size - at)
            return false;
        p->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*p)[i] = char(data[at + i] ^ key);
        at += n;
    }
    return at == size;
}

} // namespace dsrv

namespace dsrv {

namespace {

// Appends bits most significant first.
class TBitWriter {
public:
    explicit TBitWriter(TBytes& out) : FOut(out) {}
    void Bit(bool on)
    {
        if (FUsed == 0)
            FOut.push_back(0);
        if (on)
            FOut.back() |= uint8_t(0x80 >> FUsed);
        // Back at 0 after eight bits, which makes the next bit open a new byte. Unused low bits of
        // the last byte stay zero.
        FUsed = (FUsed + 1) & 7;
    }

private:
    TBytes& FOut;
    int FUsed = 0;
};

} // namespace

// Only bit positions where some value differs from the first are sent. For 5, 7, 4 the base is 5,
// the mask 3 and the differences 10 and 01, so the stream is the byte 0x90 and the length word 5
// at width 16. A constant column has an empty stream.
void PutPackedColumn(TBytes& out, const std::vector<uint32_t>& values, int width)
{
    const uint32_t base = values.empty() ? 0 : values[0];
    uint32_t mask = 0;
    for (uint32_t v : values)
        mask |= v ^ base;
    TBytes stream;
    TBitWriter bits(stream);
    for (size_t i = 1; i < values.size(); ++i)
        for (int b = width - 1; b >= 0; --b)
            if (mask >> b & 1)
                bits.Bit((values[i] ^ base) >> b & 1);
    const size_t w = size_t(width / 8);
    PutI32(out, int32_t(2 * w + stream.size()));
    if (width == 16) {
        PutU16(out, uint16_t(base));
        PutU16(out, uint16_t(mask));
    } else {
        PutU32(out, base);
        PutU32(out, mask);
    }
    out.insert(out.end(), stream.begin(), stream.end());
}

// No column count is written: the period alone tells a reader whether 4, 7 or 8 columns follow, so
// their order and conditions are part of the format.
TBytes EncodePackedHistory(int16_t period, const std::vector<TPackedBar>& bars)
{
    TBytes out;
    PutU16(out, uint16_t(period));
    PutI32(out, int32_t(bars.size()));
    if (bars.empty())
        return out;
    auto column = [&](auto get, int width) {
        std::vector<uint32_t> v;
        v.reserve(bars.size());
        for (const TPackedBar& b : bars)
            v.push_back(get(b));
        PutPackedColumn(out, v, width);
    };
    // Takes the float's raw bits, so prices survive exactly, and neighbouring prices differ in few
    // bit positions.
    auto bitsOf = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    auto day = [](const TPackedBar& b) { return uint32_t(std::floor(b.DateTime)); };
    column(day, 16);
    column([&](const TPackedBar& b) { return uint32_t(std::llround((b.DateTime - day(b)) * 86400000.0)); }, 32);
    column([&](const TPackedBar& b) { return bitsOf(b.Close); }, 32);
    column([&](const TPackedBar& b) { return bitsOf(b.Volume); }, 32);
    if (period != -1) {
        column([&](const TPackedBar& b) { return bitsOf(b.Open); }, 32);
        column([&](const TPackedBar& b) { return bitsOf(b.High); }, 32);
        column([&](const TPackedBar& b) { return bitsOf(b.Low); }, 32);
    }
    if (period == 1440)
        column([&](const TPackedBar& b) { return bitsOf(b.OpenInterest); }, 32);
    return out;
}

// Low is stored whole and the other prices as unsigned distances above it, so it must be the
// lowest. With exponent 2 the unit is 0.01: a low of 12.34 is 1234 and an open of 12.50 is 16.
void PutHistoryRecord(TBytes& out, const TRecordBar& bar, int exponent)
{
    const double unit = std::pow(10.0, exponent - 4);
    const double minutes = bar.DateTime * 1440.0;
    // The small addition keeps a whole minute that came out a hair low from falling into the
    // minute before.
    const uint32_t stamp = uint32_t(std::floor(minutes + 1e-7));
    const int64_t low = std::llround(bar.Low / unit);
    PutU32(out, stamp);
    Put(out, low);
    PutU32(out, uint32_t(std::llround(bar.Open / unit) - low));
    PutU32(out, uint32_t(std::llround(bar.Close / unit) - low));
    PutU32(out, uint32_t(std::llround(bar.High / unit) - low));
    Put(out, bar.Volume);
    uint64_t x;
    if (bar.Tick) {
        const int64_t ms = std::llround((bar.DateTime * 1440.0 - stamp) * 60000.0);
        // Bit 55 marks a tick. The clamp catches a time just under the stamp and one that rounds
        // up to 60000.
        x = (uint64_t(1) << 55) | uint64_t(std::clamp<int64_t>(ms, 0, 59999));
    } else {
        x = uint64_t(bar.OpenInterest) & ((uint64_t(1) << 56) - 1);
    }
    x |= uint64_t(exponent & 0x0F) << 56;
    Put(out, x);
}

} // namespace dsrv
