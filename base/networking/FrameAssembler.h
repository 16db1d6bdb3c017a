#pragma once
// Message framing of the TCP client: every message is [32-bit id][32-bit
// signed payload length][payload], little-endian, frames back to back.
// TFrameAssembler turns a byte stream cut anywhere into whole frames.
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

HV_DECLARE_EXCEPTION(EFrameError, Exception);

#pragma pack(push, 1)
struct TFrameHeader {
    uint32_t Id;
    int32_t Length;
};
#pragma pack(pop)
static_assert(sizeof(TFrameHeader) == 8 && offsetof(TFrameHeader, Length) == 4, "frame header layout");

class TFrameAssembler {
public:
    using TDispatch = std::function<void(uint32_t id, const uint8_t* data, int32_t length)>;

    static constexpr int32_t DefaultMaxFrameLength = 64 * 1024 * 1024;
    static constexpr size_t DefaultMaxAllocBuffer = 1048576;

    TFrameAssembler() = default;
    TFrameAssembler(const TFrameAssembler&) = delete;
    TFrameAssembler& operator=(const TFrameAssembler&) = delete;

    // Takes the next bytes of the stream and dispatches every frame they
    // complete, in order, within this call. A header whose length is negative
    // or above MaxFrameLength raises EFrameError before its payload is
    // buffered; the assembler is then empty and the stream must be dropped.
    // When dispatch raises, the assembler is emptied and the error goes on.
    void Feed(const void* data, size_t size, const TDispatch& dispatch);

    // Forgets pending bytes and frees the buffer.
    void Reset();

    size_t Pending() const { return FPending; }
    size_t Allocated() const { return FCapacity; }

    // Largest payload accepted.
    int32_t MaxFrameLength = DefaultMaxFrameLength;
    // Memory kept between frames: a buffer larger than this shrinks to the
    // pending bytes after a frame was taken out. It does not limit frames.
    size_t MaxAllocBuffer = DefaultMaxAllocBuffer;

private:
    int32_t CheckedLength(const uint8_t* header) const;
    void Append(const uint8_t* data, size_t size, size_t frameSize);
    void Reallocate(size_t capacity);

    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FCapacity = 0;
    size_t FPending = 0;
};
