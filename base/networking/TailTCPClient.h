#pragma once
// The TCP client with message framing: [32-bit id][32-bit length][payload].
// Received frames go to the handler registered for the low 16 bits of their
// id, then to DoMessage. Nothing here waits for a reply: callers are told of
// it by their handlers.
#include "base/networking/FrameAssembler.h"
#include "base/networking/XvInet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

class TStream;

// What an id handler receives; Data stays valid during the call only.
struct TTailMessage {
    uint32_t Msg;
    const uint8_t* Data;
    int32_t Length;
    int32_t Result;
};

class TTailTCPClient : public TXvTcpClient {
public:
    using TMessageHandler = std::function<void(TTailMessage& Message)>;

    TTailTCPClient();
    ~TTailTCPClient() override;

    // One frame, queued (copied).
    void SendFrame(uint32_t id, const void* data, int32_t length);
    // The bytes from the stream's position to its end as one frame.
    void SendStream(uint32_t id, TStream& stream);

    // Handler of the ids whose low 16 bits are id (1 to $BFFF).
    void SetMessageHandler(uint16_t id, TMessageHandler handler);

    // Memory kept between frames (1048576 by default); the largest payload
    // accepted (a negative length drops the connection, and so does a larger
    // one unless oversized frames are skipped: then their bytes are passed
    // over as they arrive, DoFrameSkipped names them, and the next frame
    // follows).
    void SetMaxAllocBuffer(size_t bytes) { FAssembler.MaxAllocBuffer = bytes; }
    void SetMaxFrameLength(int32_t bytes) { FAssembler.MaxFrameLength = bytes; }
    void SetSkipOversized(bool skip);
    size_t ReceiveBufferSize() const { return FAssembler.Allocated(); }

protected:
    void DoDataRead(const void* data, size_t size) override;
    void DoDisconnected() override;
    // Every frame after its handler; nothing here.
    virtual void DoMessage(uint32_t id, const uint8_t* data, int32_t length);
    // An oversized frame being skipped; nothing here.
    virtual void DoFrameSkipped(uint32_t id, int32_t length);

    void DispatchFrame(uint32_t id, const uint8_t* data, int32_t length);

private:
    TFrameAssembler FAssembler; // touched by the thread that delivers reads
    mutable std::mutex FLock;   // handlers
    std::unordered_map<uint16_t, TMessageHandler> FHandlers;
    // Set once a handler was ever given: until then a frame goes straight to
    // DoMessage, without the lock.
    std::atomic<bool> FHooked{false};
};
