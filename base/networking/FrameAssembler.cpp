/*
 * Cuts a byte stream that arrives in arbitrary pieces into frames of a header and a payload, and
 * hands each complete frame to the dispatch callback. Feed first completes a frame left over from
 * earlier calls, then dispatches whole frames directly from the caller's memory, and finally
 * buffers the incomplete rest. Calls must follow stream order, since FPending bytes carry over
 * from one to the next.
 */
#include "base/networking/FrameAssembler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t HeaderSize = sizeof(TFrameHeader);

TFrameHeader ReadHeader(const uint8_t* p)
{
    TFrameHeader h;
    // Copied because a header may start at any address in the input, where a direct cast could be
    // misaligned.
    std::memcpy(&h, p, HeaderSize); // little-endian host
    return h;
}

} // namespace

// Runs before the length is converted to size_t or used for a buffer, so a negative value can't
// turn into a huge size. A length equal to the limit passes.
int32_t TFrameAssembler::CheckedLength(const uint8_t* header) const
{
    const TFrameHeader h = ReadHeader(header);
    if (h.Length < 0 || h.Length > MaxFrameLength)
        throw EFrameError("Invalid frame length " + std::to_string(h.Length) + " (id " + std::to_string(h.Id) +
                          ", limit " + std::to_string(MaxFrameLength) + ")");
    return h.Length;
}

// Keeps the first FPending bytes, so a nonzero capacity must be at least that large. Zero drops
// the buffer.
void TFrameAssembler::Reallocate(size_t capacity)
{
    std::unique_ptr<uint8_t[]> b;
    if (capacity > 0) {
        b.reset(new uint8_t[capacity]);
        if (FPending > 0)
            std::memcpy(b.get(), FBuffer.get(), FPending);
    }
    FBuffer = std::move(b);
    FCapacity = capacity;
}

// Appends to the buffer; frameSize is the size of the frame under way (0
// while its header is incomplete). Growth doubles, never past that frame.
void TFrameAssembler::Append(const uint8_t* data, size_t size, size_t frameSize)
{
    const size_t needed = FPending + size;
    if (needed > FCapacity) {
        // With capacity 100 and 150 bytes needed, doubling gives 200; a frame of 180 bytes lowers
        // that to 180.
        size_t cap = std::max(needed, FCapacity * 2);
        cap = std::max(cap, HeaderSize);
        if (frameSize > 0)
            cap = std::min(cap, std::max(frameSize, needed));
        Reallocate(cap);
    }
    std::memcpy(FBuffer.get() + FPending, data, size);
    FPending = needed;
}

void TFrameAssembler::Reset()
{
    FPending = 0;
    FBuffer.reset();
    FCapacity = 0;
}

void TFrameAssembler::Feed(const void* data, size_t size, const TDispatch& dispatch)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = size;
    try {
        if (FPending > 0) {
            // Finish the frame under way in the buffer.
            if (FPending < HeaderSize) {
                // Takes just the missing header bytes, because the frame's length is unknown until
                // the header is whole.
                const size_t take = std::min(HeaderSize - FPending, n);
                Append(p, take, 0);
                p += take;
                n -= take;
                if (FPending < HeaderSize)
                    return;
            }
            const size_t frameSize = HeaderSize + size_t(CheckedLength(FBuffer.get()));
            const size_t take = std::min(frameSize - FPending, n);
            Append(p, take, frameSize);
            p += take;
            n -= take;
            if (FPending < frameSize)
                return;
            const TFrameHeader h = ReadHeader(FBuffer.get());
            FPending = 0;
            // The payload points into FBuffer, so it must be used or copied before dispatch
            // returns.
            dispatch(h.Id, FBuffer.get() + HeaderSize, h.Length);
            if (FCapacity > MaxAllocBuffer)
                Reallocate(0);
        }
        // Whole frames straight from the caller's bytes.
        while (n >= HeaderSize) {
            const size_t frameSize = HeaderSize + size_t(CheckedLength(p));
            if (n < frameSize)
                break;
            const TFrameHeader h = ReadHeader(p);
            dispatch(h.Id, p + HeaderSize, h.Length);
            p += frameSize;
            n -= frameSize;
        }
        if (n > 0) {
            const size_t frameSize = n >= HeaderSize ? HeaderSize + size_t(CheckedLength(p)) : 0;
            Append(p, n, frameSize);
        }
    } catch (...) {
        // An exception from a bad length or from dispatch discards the buffered bytes, and the
        // caller gets it with the rest of this input unprocessed.
        Reset();
        throw;
    }
}
