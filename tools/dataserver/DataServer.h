#pragma once
// The data server: speaks the data-server protocol on loopback from
// synthetic data. It answers the address check, logins and keep-alives,
// grants tick and book listeners and streams ticks, snapshots, book levels
// and resets to them. For tests it can refuse logins, redirect, force a
// disconnection, drop connections, stall, and send malformed frames.
// Further commands are added with SetHandler.
//
// One I/O thread serves every connection; one lock guards the whole state,
// so the control calls may come from any thread.
#include "tools/dataserver/ServerEncoders.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dsrv {

struct TLeaderSubscription {
    int32_t Id;
    std::string Market;
    uint16_t Category;
};

// A client connection as a command handler sees it.
class TSession {
public:
    // The GUIDs of the newsgroups subscribed (16 bytes each).
    std::vector<uint8_t> NewsGroups;
    std::vector<TLeaderSubscription> Leaders;
    // A history reply on this connection was cut (hmRestart): its history
    // replies stay cut until it closes.
    bool HistoryCut = false;

    virtual ~TSession() = default;
    // Queues one frame to the client.
    virtual void Send(int32_t id, const uint8_t* payload, size_t size) = 0;
    void Send(int32_t id, const TBytes& payload) { Send(id, payload.data(), payload.size()); }
    virtual bool LoggedIn() const = 0;
    virtual const std::string& Login() const = 0;
    // The connection closes once what was queued is sent.
    virtual void CloseAfterSent() {}
};

enum TAddressMode {
    amNormal,       // no move
    amBomb,         // a valid "no move" reply whose compressed block inflates past 64 MiB
    amTruncated,    // compressed data cut short, before its first field
    amStringBeyond, // a host string longer than the data
};

enum TMalformed {
    mfOversized,     // a frame one byte over the frame limit, payload and all
    mfNegative,      // a header with a negative length
    mfTruncatedTick, // a tick whose mask announces more than it carries
    mfShortFullBook, // a full book of 100 bytes
};

enum THistoryMode {
    hmNormal,
    hmEmptyBlock,   // a legal block without bars before each block of a 45 reply
    hmDamagedBlock, // a block that cannot be decoded before each block of a 45 reply
    hmBadValues,    // the newest bar with a NaN close and a volume of 3e38, a
                    // bar dated 0, and a bar 30 days after a range's end
    hmCountBomb,    // a reply opens with a block that announces CountBombBars
                    // bars and carries one, its newest (a 43 reply is that
                    // block alone)
    hmRangeBomb,    // the same with a bar a year after the newest, outside
                    // any range asked for
    hmRestart,      // 45 replies in blocks of RestartBlockBars, newest
                    // first. The first reply of each series (symbol and
                    // periodicity) stops after its first block and its
                    // connection closes once that is sent (as do the
                    // connection's further replies); these cut replies hold
                    // the series as it stood a bar ago, without its newest
                    // bar. Every later answer of a cut series (43, 45, 106)
                    // holds it whole with its newest RestartChanged closes at
                    // RestartCents cents.
};

constexpr size_t RestartBlockBars = 100;
constexpr int RestartChanged = 5;
constexpr int RestartCents = 77;

constexpr int32_t CountBombBars = 1000000;

enum TSymbolInfoMode {
    siNormal,
    siHostile, // symbol information answered, in turn, by a record without its
               // blocks, a record with only its trading block, 573 bytes of
               // noise, the symbol's record with blocks of noise, and 3 bytes
};

// The price of the levels of a book storm (FloodBook): no synthetic book has it.
constexpr double StormPrice = 7777;

enum TNewsDateMode {
    ndNormal,
    ndBad, // pushed items dated in turn NaN, +infinity, past the year 9999,
           // -infinity, then now (and kept so, for the news history too)
};

enum TSnapshotDateMode {
    sdNormal,
    sdBad, // tick snapshots (a subscription's first record, a leaders
           // window's quotes) dated in turn NaN, +infinity, 0, past the year
           // 9999 and now, every other one with a last price of 1.7e308
};

struct TReceivedFrame {
    int32_t Command;
    int32_t RequestId; // first body word, 0 when the body is shorter
    int32_t Length;
    TBytes Body;
};

class TDataServer {
public:
    using THandler = std::function<void(TSession& session, int32_t command, const uint8_t* body, int32_t size)>;

    explicit TDataServer(uint64_t seed = 1);
    ~TDataServer();
    TDataServer(const TDataServer&) = delete;
    TDataServer& operator=(const TDataServer&) = delete;

    // Listens on bindAddress:port (0 = a free port) and starts serving.
    void Start(uint16_t port = 0, const std::string& bindAddress = "127.0.0.1");
    void Stop();
    uint16_t Port() const { return FPort; }

    // Answers a command in place of the server's own answer (called on the
    // I/O thread under the lock); an empty handler restores the server's.
    void SetHandler(int32_t command, THandler handler);

    // Accounts; with none, every login with a password is accepted.
    void AddUser(const std::string& login, const std::string& password);
    // Answer every login with this result (nullopt: check the account).
    void SetLoginResult(std::optional<uint8_t> result);
    // The next address check tells the client to move there.
    void RedirectOnce(const std::string& host);
    // Every address check tells the client to move there (empty: no more).
    void RedirectAlways(const std::string& host);
    void SetAddressMode(TAddressMode mode);
    // Setting a mode starts hmRestart's cuts afresh.
    void SetHistoryMode(THistoryMode mode);
    void SetSymbolInfoMode(TSymbolInfoMode mode);
    // Answers every news body empty.
    void SetEmptyNewsBodies(bool empty);
    // Every book subscription also gets, at once and with every round of
    // ticks, an ask level at this position (nullopt: none).
    void SetDeepBookPosition(std::optional<int32_t> position);
    // The first `subscriptions` book subscriptions of each symbol (every one
    // when negative) get, with their book, levels a side at positions 10-59,
    // and five seconds later `levels` more a side from position 60 on: a book far
    // deeper than a client takes in one go (0: none).
    void SetDeepBook(int levels, int subscriptions);
    void SetNewsDateMode(TNewsDateMode mode);
    // Contents of hostile sizes and dates for the news and leaders windows:
    // flood items (FloodNews) with headlines of this many bytes (0: short
    // ones); every news body asked for one line of this many bytes (0: the
    // stories' own); tick snapshots dated as the mode says.
    void SetFloodHeadlineBytes(int bytes);
    void SetLongNewsBodies(int bytes);
    void SetSnapshotDateMode(TSnapshotDateMode mode);
    // The next reply to command stops in the middle of its data (the first
    // half of its bytes in one frame, without its end) and the connection is
    // closed: an answer cut by a dropped connection.
    void CutNextReply(int32_t command);
    // A stalled server reads but answers nothing and streams nothing.
    void SetStall(bool stall);
    // Ticks of every subscribed symbol at this interval (0: only pushed).
    void SetTickInterval(int ms);
    // Keep-alive frames to every client at this interval (0: none).
    void SetKeepAliveInterval(int ms);

    // To every connection.
    void ForceDisconnect();
    void DropConnections();
    void SendKeepAlive();
    void SendMalformed(TMalformed kind);
    // The malformed frame to every connection right after its login
    // (nullopt: none).
    void SendMalformedOnLogin(std::optional<TMalformed> kind);
    // To the listeners of a symbol (kind 0 ticks, 1 book).
    void PushTick(const std::string& symbol);
    void PushSnapshot(const std::string& symbol);
    void PushBookLevel(const std::string& symbol, bool compact);
    void PushFullBook(const std::string& symbol);
    void PushBookReset(const std::string& symbol);
    void PushRecord(const std::string& symbol, int kind, const TBytes& record);
    // A news item of the group (0..2) now, pushed to the connections that
    // subscribed to its group.
    void PushNews(int group, const std::string& header, const std::string& body);
    // count news items of new GUIDs at once, over the three groups, to the
    // connections that subscribed to their group; they are not kept, so a
    // long flood costs the server no memory. Returns the frames queued.
    int64_t FloodNews(int count);
    // Another update to the leaders subscriptions of the market and category.
    void PushLeaders(const std::string& market, uint16_t category);
    // count updates at once to the leaders subscriptions of the market and
    // category; returns the bytes of their texts queued.
    int64_t FloodLeaders(const std::string& market, uint16_t category, int count);
    // count updates at once to every leaders subscription.
    void FloodAllLeaders(int count);
    // A storm of count book levels at StormPrice to the book listeners of
    // symbol, at once, then a book reset and the whole book as it stands.
    void FloodBook(const std::string& symbol, int64_t count);
    // Each symbol's first book subscription gets such a storm of count
    // levels right after its book (0: none).
    void SetBookStorm(int64_t count);
    // Option chains of this many rows (0: the usual twenty).
    void SetChainRows(int rows);
    void SetSymbolLimit(int32_t limit);
    // count compact tick frames to the tick listeners of symbol at once;
    // returns the bytes queued.
    int64_t Blast(const std::string& symbol, int count);
    // count compact tick frames to each tick listener of symbols, taking
    // turns (one frame of each in every pass); returns the frames queued.
    // The frames are made on the server's thread as the connection takes
    // them, so a long stream costs the caller nothing and little memory.
    // Frames queued later by other calls follow the whole stream.
    int64_t Stream(const std::vector<std::string>& symbols, int count);
    // Of the trades streamed from now on, every n-th is dated a second
    // before the others, as a busy feed's ticks come nearly in order (0:
    // all in order).
    void SetStreamLateEvery(int every);
    // count full books (ten levels a side, new volumes in each) to each book
    // listener, taking turns, made as Stream makes its frames; returns the
    // frames queued.
    int64_t StreamBooks(int count);

    int Connections() const;
    // Connections accepted since the start.
    int Accepted() const;
    // When each connection was accepted, in ms since the start, oldest first.
    std::vector<int64_t> AcceptedAtMs() const;
    // The longest a client took to answer a keep-alive of the server's, in
    // ms from its queueing to the client's next keep-alive (since the start).
    int64_t KeepAliveAnswerMs() const;
    int Logins() const;
    int KeepAlivesReceived() const;
    // Full books of StreamBooks made for the connections open now.
    int64_t BooksStreamed() const;
    // Ends every trade: the streams still to be made are dropped and no
    // tick follows; what was made is still sent.
    void Quiet();
    int Listeners(const std::string& symbol, int kind) const;
    int LeaderSubscriptions() const;
    // The frames received lately (at least the last 5000), oldest first.
    std::vector<TReceivedFrame> Received() const;
    int CountReceived(int32_t command) const;
    // The symbols made at the start; any other valid name is served as well.
    const std::vector<std::string> SymbolNames() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
    uint16_t FPort = 0;
};

} // namespace dsrv
