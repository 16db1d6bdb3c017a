#pragma once
// A local mailslot with its reader thread. The slot is a datagram socket in
// the user's runtime folder (mode 0700), named after the slot; only
// datagrams of processes of the same user are taken. A message travels as
// one 4-byte little-endian total (data length + 4) and then its data in
// pieces of at most 512 bytes; pieces are put together per sender, so
// messages of several senders may interleave. A partial message is dropped
// when it overflows its total, when its start is shorter than 4 bytes or
// announces an impossible total, or when it is not completed in time.
#include "base/networking/OverlapHandler.h"
#include "base/threads/XvThreads.h"

#include "platform/Exception.h"

#include <memory>
#include <mutex>
#include <string>

HV_DECLARE_EXCEPTION(EMailSlotError, Exception);

class TMailSlotThread final : public TExceptionSafeThread {
public:
    // Creates the slot and starts reading at once. onData is fired once per
    // complete message, in the mailslot thread. Raises EMailSlotError for an
    // invalid name or a slot that another reader holds.
    TMailSlotThread(const std::string& name, const std::string& peerName = std::string(), TDataEvent onData = nullptr);
    ~TMailSlotThread() override;

    // Sends one message to the peer slot; false when no peer is named, the
    // peer does not exist, or a write fails. Any thread.
    bool Send(const void* data, size_t size);
    // Peer of later sends; raises EMailSlotError for an invalid name.
    void SetPeerName(const std::string& peerName);
    // Ends reading (the thread then ends). Any thread.
    void Stop();

    const std::string& Path() const { return FPath; }

    // Letters, digits, '-', '_', '.', '{', '}', at most 64, not starting with
    // '.': a name never leaves the runtime folder.
    static bool ValidSlotName(const std::string& name);
    // The socket path of a slot name.
    static std::string SlotPath(const std::string& name);

    static constexpr size_t PieceSize = 512;
    static constexpr uint32_t MaxMessageSize = 16 * 1024 * 1024;
    static constexpr size_t MaxPartialMessages = 64;
    static constexpr uint32_t PartialTimeoutMs = 10000;

protected:
    void Execute() override;

private:
    class TSlotHandler;
    struct TAssembly;
    void Receive(const std::string& sender, const uint8_t* data, size_t size);

    std::string FPath;
    std::mutex FPeerLock;
    std::string FPeerPath;
    int FSocket = -1;
    TDataEvent FOnData;
    std::unique_ptr<TSlotHandler> FHandler;
    std::unique_ptr<TAssembly> FAssembly;
    std::string FAssemblySender; // sender of the datagram being read
};
