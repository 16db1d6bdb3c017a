#pragma once
// Small helpers of the data-server client: a memory stream that grows in
// 4096-byte pages for building requests, a read-only stream over a caller's
// buffer, the string-list reader of the protocol, the XOR copy of the login
// block, decimal rounding and bit counts.
#include "platform/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMemoryStreamEx : public TStream {
public:
    explicit TMemoryStreamEx(int32_t capacity = 0);

    int64_t Read(void* buffer, int64_t count) override;
    // The size becomes the end of the bytes just written, also when they
    // are written inside the data.
    int64_t Write(const void* buffer, int64_t count) override;
    // From the end the offset counts backwards (Size - Offset); the result is
    // clamped to 0..Size; an unknown origin gives 0.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override;

    // Grows the block to whole 4096-byte pages; never shrinks.
    void SetCapacity(int32_t newCapacity);
    void Clear();
    int32_t Capacity() const { return FCapacity; }
    const uint8_t* Memory() const { return FMemory.get(); }

private:
    int32_t FSize = 0;
    int32_t FPosition = 0;
    int32_t FCapacity = 0;
    std::unique_ptr<uint8_t[]> FMemory;
};

// Reads a buffer it does not own; writes nothing.
class TBufferStream : public TStream {
public:
    TBufferStream(const void* data, int64_t size) : FData(static_cast<const uint8_t*>(data)), FSize(size) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

// Clears list, then reads a 32-bit count and that many chunked strings.
// Raises EReadError when the stream ends first.
void ReadStringList(TStream& stream, std::vector<std::string>& list);

// Appends every byte of source from its position to its end, XORed with key,
// to dest.
void XorStreamCopy(TStream& source, TMemoryStreamEx& dest, uint8_t key);

// Value rounded to digits decimals, ties to even.
double RoundTo(int digits, double value);

int CountBits16(uint16_t value);
int CountBits32(uint32_t value);
