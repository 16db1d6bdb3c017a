/*
 * Decodes record bytes into numbers and strings along two paths. TWireReader walks a buffer held
 * whole in memory and tests each length against the bytes left before its position moves, so the
 * position stays inside the buffer. TInflatingReader takes its fields from a zlib stream instead:
 * Read drains a small piece buffer and calls Fill for the next piece. InflateCapped unpacks a
 * whole stream at once, up to a cap.
 */
#include "serverfeed/client/WireReader.h"

#include "serverfeed/client/KvtProtocol.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

void TWireReader::ShortData(size_t wanted) const
{
    throw EKvtDecodeError("Record too short: " + std::to_string(wanted) + " bytes needed at offset " +
                          std::to_string(FPos) + ", " + std::to_string(FSize - FPos) + " left");
}

// Byte 0 is the exponent, biased by 129; zero there means 0.0 whatever the other bytes hold. Bytes
// 5 down to 1 form 40 bits: the sign on top, then 39 fraction bits behind an implied leading 1.
// For example, hex 82 00 00 00 00 A0 has the sign set, fraction 0.25 and exponent 130 - 129 = 1,
// which gives -2.5.
double Real48ToDouble(const uint8_t* b)
{
    const int e = b[0];
    if (e == 0)
        return 0.0;
    uint64_t f = 0;
    for (int i = 5; i >= 1; --i)
        f = (f << 8) | b[i];
    const bool negative = (f >> 39) & 1;
    f &= (uint64_t(1) << 39) - 1;
    const double v = std::ldexp(1.0 + std::ldexp(double(f), -39), e - 129);
    return negative ? -v : v;
}

double TWireReader::Real48()
{
    Need(6);
    const double v = Real48ToDouble(FData + FPos);
    FPos += 6;
    return v;
}

// In the two-word form bit 31 of the high half is clear, so the result fits a non-negative
// int64_t, the type CheckedCount takes. 0x80000005 alone gives 5; 1 followed by 2 gives
// 0x100000002.
uint64_t TWireReader::CompactCount()
{
    const uint32_t w = U32();
    if (w & 0x80000000u)
        return w & 0x7FFFFFFFu;
    const uint32_t low = U32();
    return (uint64_t(w) << 32) | low;
}

uint32_t TWireReader::CheckedCount(int64_t count, size_t itemSize) const
{
    if (count < 0)
        throw EKvtDecodeError("Negative count " + std::to_string(count));
    // Dividing avoids the overflow that multiplying an unchecked count could cause: with 10 bytes
    // left and 4-byte items, 2 pass and 3 raise. A zero itemSize skips this test, and the cap test
    // below then counts each item as one byte.
    if (itemSize > 0 && uint64_t(count) > Remaining() / itemSize)
        throw EKvtDecodeError("Count " + std::to_string(count) + " beyond the " + std::to_string(Remaining()) +
                              " bytes left");
    if (uint64_t(count) * std::max<size_t>(itemSize, 1) > uint64_t(kvt::MaxDecodedSize))
        throw EKvtDecodeError("Count " + std::to_string(count) + " beyond the cap");
    return uint32_t(count);
}

std::string TWireReader::ChunkedString()
{
    std::string s;
    for (;;) {
        const uint8_t n = U8();
        Need(n);
        s.append(reinterpret_cast<const char*>(FData + FPos), n);
        FPos += n;
        // A text of exactly 255 bytes is followed by a zero length byte, which ends it here.
        if (n < 255)
            return s;
    }
}

void InflateCapped(const void* data, size_t size, std::vector<uint8_t>& out, size_t cap)
{
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EKvtDecodeError("Cannot start decompression");
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    z.avail_in = uInt(size);
    uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
            inflateEnd(&z);
            throw EKvtDecodeError(rc == Z_BUF_ERROR ? "Compressed data ends early" : "Corrupt compressed data");
        }
        const size_t got = sizeof chunk - z.avail_out;
        // Tested before the insert, so out never holds more than cap bytes. z_stream has no
        // destructor, hence the inflateEnd before each throw.
        if (out.size() + got > cap) {
            inflateEnd(&z);
            throw EKvtDecodeError("Compressed data inflates beyond " + std::to_string(cap >> 20) + " MiB");
        }
        out.insert(out.end(), chunk, chunk + got);
        if (got == 0 && rc != Z_STREAM_END && z.avail_in == 0) {
            inflateEnd(&z);
            throw EKvtDecodeError("Compressed data ends early");
        }
    }
    inflateEnd(&z);
}

// Bytes from Pos up to Size in Piece are inflated but not yet read; Pos == Size means a refill is
// due. Z reads straight from the caller's data, which must outlive the reader.
struct TInflatingReader::TState {
    z_stream Z{};
    uint8_t Piece[4096];
    size_t Size = 0, Pos = 0;
    bool Ended = false;
};

TInflatingReader::TInflatingReader(const void* data, size_t size) : d(std::make_unique<TState>())
{
    if (inflateInit(&d->Z) != Z_OK)
        throw EKvtDecodeError("Cannot start decompression");
    d->Z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    d->Z.avail_in = uInt(size);
}

TInflatingReader::~TInflatingReader()
{
    inflateEnd(&d->Z);
}

void TInflatingReader::Fill()
{
    // The last piece can arrive together with the end of the stream, so Ended only raises on the
    // next call, once that piece has been used up.
    if (d->Ended)
        throw EKvtDecodeError("Record too short: the compressed data ends");
    d->Z.next_out = d->Piece;
    d->Z.avail_out = sizeof d->Piece;
    const int rc = inflate(&d->Z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw EKvtDecodeError("Corrupt compressed data");
    d->Pos = 0;
    d->Size = sizeof d->Piece - d->Z.avail_out;
    d->Ended = rc == Z_STREAM_END;
    if (d->Size == 0 && !d->Ended)
        throw EKvtDecodeError("Compressed data ends early");
}

void TInflatingReader::Read(void* out, size_t n)
{
    auto* to = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (d->Pos == d->Size)
            Fill();
        // A read may span pieces: with full pieces and none pending, 5000 bytes are taken as 4096
        // and then 904. If a later Fill raises, the start of out has already been written.
        const size_t take = std::min(n, d->Size - d->Pos);
        std::memcpy(to, d->Piece + d->Pos, take);
        d->Pos += take;
        to += take;
        n -= take;
    }
}

uint8_t TInflatingReader::U8()
{
    uint8_t v;
    Read(&v, 1);
    return v;
}

std::string TInflatingReader::ChunkedString()
{
    std::string s;
    for (;;) {
        const uint8_t n = U8();
        const size_t at = s.size();
        s.resize(at + n);
        Read(s.data() + at, n);
        if (n < 255)
            return s;
        // The inflated length is not known in advance, so the growing string itself is measured
        // after each full chunk.
        if (s.size() > size_t(kvt::MaxDecodedSize))
            throw EKvtDecodeError("String beyond the decoded size limit");
    }
}
