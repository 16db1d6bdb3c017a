/*
 * Sends and receives id-tagged frames on top of the TCP client. Outgoing data is packed with its
 * header into one block and queued; incoming bytes go through the assembler, which calls
 * DispatchFrame for each whole frame. The assembler keeps an unfinished frame between reads, so it
 * is emptied when the connection ends.
 */
#include "base/networking/TailTCPClient.h"

#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>

TTailTCPClient::TTailTCPClient() = default;

TTailTCPClient::~TTailTCPClient()
{
    // Called here, while the assembler, the handlers and this class's overrides still exist.
    Shutdown();
}

void TTailTCPClient::SendFrame(uint32_t id, const void* data, int32_t length)
{
    if (length < 0)
        throw ETcpClientError("Invalid frame length " + std::to_string(length));
    // Header and payload share one block so that no other frame can get between them: 10 payload
    // bytes make a block of 18. It comes from malloc because the write queue frees owned blocks
    // that way.
    const size_t size = sizeof(TFrameHeader) + size_t(length);
    std::unique_ptr<uint8_t, void (*)(void*)> block(static_cast<uint8_t*>(std::malloc(size)), std::free);
    if (!block)
        throw std::bad_alloc();
    const TFrameHeader h{id, length};
    std::memcpy(block.get(), &h, sizeof h);
    // An empty frame may come with null data, which memcpy must not be given.
    if (length > 0)
        std::memcpy(block.get() + sizeof h, data, size_t(length));
    Send(block.get(), size, false, true);
    block.release(); // the write queue owns it now
}

void TTailTCPClient::SendStream(uint32_t id, TStream& stream)
{
    // Only the part from the current position to the end is sent. The range check makes the later
    // cast to int32_t exact.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (left < 0 || left > INT32_MAX)
        throw ETcpClientError("Stream too large for one frame");
    std::vector<uint8_t> bytes(static_cast<size_t>(left));
    stream.ReadBuffer(bytes.data(), size_t(left));
    SendFrame(id, bytes.data(), int32_t(left));
}

void TTailTCPClient::SetMessageHandler(uint16_t id, TMessageHandler handler)
{
    // Guards the map against DispatchFrame looking up a handler meanwhile.
    std::lock_guard lock(FLock);
    FHandlers[id] = std::move(handler);
    FHooked = true;
}

void TTailTCPClient::DoMessage(uint32_t, const uint8_t*, int32_t)
{
}

void TTailTCPClient::SetSkipOversized(bool skip)
{
    FAssembler.SkipOversized = skip;
    FAssembler.OnSkipped = [this](uint32_t id, int32_t length) { DoFrameSkipped(id, length); };
}

void TTailTCPClient::DoFrameSkipped(uint32_t, int32_t)
{
}

void TTailTCPClient::DispatchFrame(uint32_t id, const uint8_t* data, int32_t length)
{
    // Until a first handler is set, frames skip the lock and the lookup.
    if (!FHooked) {
        DoMessage(id, data, length);
        return;
    }
    // Only the low 16 bits select a handler: id 0x00010005 finds the one set for 5. Handlers set
    // for 0 or from 0xC000 up are not looked up.
    const uint16_t low = uint16_t(id & 0xFFFF);
    // Copied out so that it runs without the lock and may itself call SetMessageHandler.
    TMessageHandler handler;
    {
        std::lock_guard lock(FLock);
        if (low != 0 && low < 0xC000) {
            auto it = FHandlers.find(low);
            if (it != FHandlers.end())
                handler = it->second;
        }
    }
    if (handler) {
        TTailMessage m{id, data, length, 0};
        handler(m);
    }
    DoMessage(id, data, length);
}

void TTailTCPClient::DoDataRead(const void* data, size_t size)
{
    TXvTcpClient::DoDataRead(data, size);
    try {
        // Only framing errors are caught below; what a message handler raises goes on to the
        // caller.
        FAssembler.Feed(data, size, [this](uint32_t id, const uint8_t* d, int32_t n) { DispatchFrame(id, d, n); });
    } catch (const EFrameError&) {
        // A broken stream: report it and drop the connection; nothing more
        // of it is read.
        const std::exception_ptr e = std::current_exception();
        bool handled = false;
        if (OnError)
            OnError(this, e, handled);
        if (!handled)
            HandleException(e);
        DropConnection();
    }
}

void TTailTCPClient::DoDisconnected()
{
    // Bytes of a cut-off frame would otherwise be read as the start of the next connection's
    // stream.
    FAssembler.Reset();
    TXvTcpClient::DoDisconnected();
}
