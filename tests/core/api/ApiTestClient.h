/*
 * Outgoing bytes go straight to one blocking TCP socket; incoming bytes gather in a buffer, from
 * which frames are cut as an 8-byte head (id, then body length, both int32 in host byte order) and
 * a body. A frame already buffered is handed out before the deadline or a close is considered, so
 * answers that came ahead of a close are still seen. The closed and reset flags change only while
 * reading, so a test has to read before it looks at them. Nothing here locks: one thread at a time
 * may use a client.
 */
#pragma once
// A plain-socket peer of the local API server for the tests: it writes raw
// bytes or commands and reads whole frames with a deadline.
#include "core/api/ApiIntf.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct TApiFrame {
    int32_t Id = 0;
    std::vector<uint8_t> Body;
    // Takes the first four body bytes as the id; a shorter body gives 0, the same as a real id of
    // 0.
    int32_t RequestId() const
    {
        int32_t v = 0;
        if (Body.size() >= 4)
            std::memcpy(&v, Body.data(), 4);
        return v;
    }
    template <class C>
    C As() const
    {
        C c;
        c.LoadFromBuffer(Body.data(), int32_t(Body.size()));
        return c;
    }
};

class TApiTestClient {
public:
    // Connects to 127.0.0.1:port, from source (an address of the loopback
    // net) when given; receiveBuffer shrinks the socket's receive buffer.
    explicit TApiTestClient(uint16_t port, const char* source = nullptr, int receiveBuffer = 0)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FSocket < 0)
            throw std::runtime_error("socket");
        // Set before connect, because TCP agrees on its window scale during the handshake.
        if (receiveBuffer > 0)
            ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // Small sends leave at once instead of being held back to be joined, which matters to
        // tests that send a frame in pieces.
        const int one = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The port stays 0, so the system picks one and only the source address is fixed.
        if (source) {
            sockaddr_in s{};
            s.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &s.sin_addr);
            if (::bind(FSocket, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0)
                throw std::runtime_error("bind");
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
    }
    ~TApiTestClient()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    TApiTestClient(const TApiTestClient&) = delete;
    TApiTestClient& operator=(const TApiTestClient&) = delete;

    void SendRaw(const std::vector<uint8_t>& bytes)
    {
        size_t off = 0;
        while (off < bytes.size()) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error; a SIGPIPE would end the
            // whole test process. One send may take only part of the bytes, hence the loop.
            const ssize_t n = ::send(FSocket, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send");
            off += size_t(n);
        }
    }
    void Send(const TBaseCommand& c)
    {
        std::vector<uint8_t> b;
        c.WriteToBuffer(b);
        SendRaw(b);
    }

    // The next frame; nullopt on time-out or when the server closed.
    std::optional<TApiFrame> Read(int timeoutMs = 20000)
    {
        // One deadline for the whole call, so a server that trickles bytes can't extend it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t held = FBuffer.size() - FOffset;
            if (held >= 8) {
                const uint8_t* p = FBuffer.data() + FOffset;
                int32_t id, len;
                std::memcpy(&id, p, 4);
                std::memcpy(&len, p + 4, 4);
                // Checked before the cast: with -1, 8 + size_t(len) would wrap to 7 and the size
                // test below would pass.
                if (len < 0)
                    throw std::runtime_error("negative length");
                // With 20 bytes held and a length of 5, the frame takes 13 and the 7 left over
                // wait for the rest of their head.
                if (held >= 8 + size_t(len)) {
                    TApiFrame f{id, std::vector<uint8_t>(p + 8, p + 8 + len)};
                    FOffset += 8 + size_t(len);
                    if (FOffset == FBuffer.size()) {
                        FBuffer.clear();
                        FOffset = 0;
                    }
                    return f;
                }
            }
            // Taken bytes are moved out only when more input is needed, so several frames of one
            // receive cost no shifting.
            if (FOffset > 0) {
                FBuffer.erase(FBuffer.begin(), FBuffer.begin() + std::ptrdiff_t(FOffset));
                FOffset = 0;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || Closed)
                return std::nullopt;
            pollfd p{FSocket, POLLIN, 0};
            // A time-out and an interrupted poll both go round again, and the deadline check above
            // decides.
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            uint8_t buf[65536];
            const ssize_t n = ::recv(FSocket, buf, sizeof buf, 0);
            if (n <= 0) {
                // An orderly close (0 bytes) leaves Reset false; errors other than a reset also
                // count as closed.
                Reset = n < 0 && errno == ECONNRESET;
                Closed = true;
                continue;
            }
            FBuffer.insert(FBuffer.end(), buf, buf + n);
        }
    }

    // True when the server closed the connection within the time, with no
    // frame before the close.
    bool ClosedWithoutAnswer(int timeoutMs = 20000)
    {
        // A time-out leaves Closed false, and part of a frame left in the buffer also makes the
        // answer false.
        const auto f = Read(timeoutMs);
        return !f && Closed && FBuffer.size() == FOffset;
    }

    int Socket() const { return FSocket; }
    bool Closed = false;
    bool Reset = false; // the server reset the connection

private:
    int FSocket = -1;
    std::vector<uint8_t> FBuffer;
    size_t FOffset = 0; // bytes of FBuffer already taken
};
