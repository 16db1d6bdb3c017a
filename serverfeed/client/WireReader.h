#pragma once
// The one reader every server record goes through: it reads little-endian
// values from a buffer it does not own and checks each read, each count and
// each claimed size against the bytes present and a cap before anything is
// copied or allocated. Short data raises EKvtDecodeError with a clear text.
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

HV_DECLARE_EXCEPTION(EKvtDecodeError, Exception);

class TWireReader {
public:
    TWireReader(const void* data, size_t size) : FData(static_cast<const uint8_t*>(data)), FSize(size) {}

    size_t Position() const { return FPos; }
    size_t Remaining() const { return FSize - FPos; }
    bool AtEnd() const { return FPos == FSize; }
    const uint8_t* Current() const { return FData + FPos; }

    // Raises unless n more bytes are present.
    void Need(size_t n) const
    {
        if (n > FSize - FPos)
            ShortData(n);
    }
    void Skip(size_t n)
    {
        Need(n);
        FPos += n;
    }
    void Read(void* dest, size_t n)
    {
        Need(n);
        std::memcpy(dest, FData + FPos, n);
        FPos += n;
    }
    template <typename T> T Value()
    {
        T v;
        Read(&v, sizeof v);
        return v;
    }
    uint8_t U8() { return Value<uint8_t>(); }
    uint16_t U16() { return Value<uint16_t>(); }
    uint32_t U32() { return Value<uint32_t>(); }
    int32_t I32() { return Value<int32_t>(); }
    float Single() { return Value<float>(); }
    double Double() { return Value<double>(); }
    // A 6-byte real as a double.
    double Real48();
    // A count: one word with bit 31 set holds the value in its low 31 bits;
    // otherwise a second word follows and the two are the high and the low
    // half of a 64-bit value.
    uint64_t CompactCount();
    // A count read from the data that the caller is about to allocate or walk
    // for (items of itemSize bytes each): raises when it is negative, beyond
    // the bytes left or beyond the cap.
    uint32_t CheckedCount(int64_t count, size_t itemSize) const;
    // A chunked string (length byte n and n bytes; a chunk of 255 means
    // another follows).
    std::string ChunkedString();

private:
    [[noreturn]] void ShortData(size_t wanted) const;

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// The 6-byte real in bytes b (exponent byte first) as a double.
double Real48ToDouble(const uint8_t* b);

// Inflates a zlib stream into out; raises EKvtDecodeError when the data is
// corrupt, ends early, or inflates to more than cap bytes.
void InflateCapped(const void* data, size_t size, std::vector<uint8_t>& out, size_t cap);

// Reads a zlib stream as it inflates it, a piece at a time: a reader that
// needs only the first fields inflates no more than those, whatever the
// whole would come to. Raises EKvtDecodeError when the data is corrupt or
// ends before what is read.
class TInflatingReader {
public:
    TInflatingReader(const void* data, size_t size);
    ~TInflatingReader();
    TInflatingReader(const TInflatingReader&) = delete;
    TInflatingReader& operator=(const TInflatingReader&) = delete;

    void Read(void* out, size_t n);
    uint8_t U8();
    // As TWireReader::ChunkedString.
    std::string ChunkedString();

private:
    void Fill();

    struct TState;
    std::unique_ptr<TState> d;
};
