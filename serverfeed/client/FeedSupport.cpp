/*
 * Implements two in-memory streams and the small helpers that work on them. TMemoryStreamEx owns
 * its block: writing goes through SetSize, which calls SetCapacity, so growth and the 32-bit size
 * limit are checked before a byte is copied. Its position stays within 0..size, which Read and
 * Seek rely on. TBufferStream applies the same clamping to memory owned by the caller, which must
 * outlive it.
 */
#include "serverfeed/client/FeedSupport.h"

#include "base/Conversions.h"
#include "platform/Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

TMemoryStreamEx::TMemoryStreamEx(int32_t capacity)
{
    SetCapacity(capacity);
}

void TMemoryStreamEx::SetCapacity(int32_t newCapacity)
{
    if (newCapacity <= FCapacity)
        return;
    // Rounds up to whole pages: 1 and 4096 both give 4096, 4097 gives 8192. The sum is 64-bit
    // because a request above 2147479552 rounds to 2^31, which an int32_t cannot hold.
    const int64_t cap = (int64_t(newCapacity - 1) / 4096) * 4096 + 4096;
    if (cap > INT32_MAX)
        throw EStreamError("Out of memory while expanding memory stream");
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(cap)]);
    if (FSize > 0)
        std::memcpy(block.get(), FMemory.get(), size_t(FSize));
    // The old block is released only after the copy, so a failed allocation leaves the stream as
    // it was.
    FMemory = std::move(block);
    FCapacity = int32_t(cap);
}

void TMemoryStreamEx::SetSize(int64_t newSize)
{
    if (newSize < 0 || newSize > INT32_MAX)
        throw EStreamError("Invalid memory stream size");
    SetCapacity(int32_t(newSize));
    FSize = int32_t(newSize);
    FPosition = std::min(FPosition, FSize);
}

void TMemoryStreamEx::Clear()
{
    // The block and its capacity stay for reuse.
    FSize = 0;
    FPosition = 0;
}

int64_t TMemoryStreamEx::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const int64_t n = std::min<int64_t>(count, FSize - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FMemory.get() + FPosition, size_t(n));
    FPosition += int32_t(n);
    return n;
}

int64_t TMemoryStreamEx::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const int64_t at = FPosition;
    // This may move the block, so the target address is taken only afterwards. With size 10 and
    // position 4, writing 3 bytes leaves size 7.
    SetSize(at + count);
    std::memcpy(FMemory.get() + at, buffer, size_t(count));
    FPosition = int32_t(at + count);
    return count;
}

int64_t TMemoryStreamEx::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t p;
    switch (origin) {
    case soBeginning: p = offset; break;
    case soCurrent: p = FPosition + offset; break;
    case soEnd: p = FSize - offset; break;
    default: return 0;
    }
    FPosition = int32_t(std::clamp<int64_t>(p, 0, FSize));
    return FPosition;
}

int64_t TBufferStream::Read(void* buffer, int64_t count)
{
    const int64_t n = std::min<int64_t>(std::max<int64_t>(count, 0), FSize - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// Unlike TMemoryStreamEx, an offset from the end is added: -4 lands four bytes before the end.
int64_t TBufferStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t p = offset;
    if (origin == soCurrent)
        p = FPosition + offset;
    else if (origin == soEnd)
        p = FSize + offset;
    FPosition = std::clamp<int64_t>(p, 0, FSize);
    return FPosition;
}

void ReadStringList(TStream& stream, std::vector<std::string>& list)
{
    list.clear();
    const int32_t count = stream.ReadValue<int32_t>();
    // Every string takes at least its length byte.
    if (count < 0 || count > stream.GetSize() - stream.GetPosition())
        throw EReadError("String list count " + std::to_string(count) + " beyond the data");
    for (int32_t i = 0; i < count; ++i) {
        // Strings may take more than one byte each, so the check on the count alone does not
        // ensure data for every round.
        if (stream.GetPosition() >= stream.GetSize())
            throw EReadError("Stream read error");
        list.push_back(ReadChunkedString(stream));
    }
}

void XorStreamCopy(TStream& source, TMemoryStreamEx& dest, uint8_t key)
{
    uint8_t b;
    while (source.Read(&b, 1) == 1) {
        b ^= key;
        dest.Write(&b, 1);
    }
}

double RoundTo(int digits, double value)
{
    const double scale = std::pow(10.0, digits);
    // With 2 digits, 0.125 becomes 12.5, then 12, then 0.12.
    return double(std::llrint(value * scale)) / scale; // llrint: ties to even
}

int CountBits16(uint16_t value)
{
    return std::popcount(value);
}
int CountBits32(uint32_t value)
{
    return std::popcount(value);
}
