#pragma once
// The online feed's side of the history cache: the cache file "cache.dat"
// (with its page map and journals) and the state file "cache.ini" in one
// folder. It reads whole cached series for the history requests, applies the
// data server's update answers and keeps their stamps and the markets in the
// state file.
//
// A cache file that cannot be opened or read is moved aside under a name
// that says so, and a fresh cache starts in its place; the lines that tell
// the user wait in Notices until the owner hands them to the journal.
// Not thread-safe: the owner serialises every call.
#include "serverfeed/client/KvtHistory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCacheState;
class TDataServerStorage;
class TStream;

class TFeedHistoryCache {
public:
    // folder ends with '/'; it is made when missing.
    explicit TFeedHistoryCache(const std::string& folder);
    ~TFeedHistoryCache();

    // The periodicity codes the cache serves.
    static bool Eligible(uint16_t code);
    // Deletes the cache files and the state file of folder (missing ones
    // are no error).
    static void DeleteFiles(const std::string& folder);

    // Whether a cache file is open (false only when the folder is unusable).
    bool InUse() const { return FStorage != nullptr; }
    // Every bar of the symbol's series of exactly this code, oldest first;
    // empty when there is none.
    std::vector<THistoryBar> Read(const std::string& ident, uint16_t code);
    // The minute stamp an update request for the series starts after: the
    // one the server gave last, else a week ago.
    uint32_t UpdateStamp(const std::string& ident, uint16_t code) const;
    // The minute stamp of the newest market change received.
    uint32_t MarketsStamp() const;
    // Applies an update answer (a compressed stream of replication
    // commands); what was written before an error is kept.
    void Apply(TStream& reply);
    // Notes the time of the last server history answer for the symbol.
    void NoteAccess(const std::string& ident);
    // "Ident=Description" for every market the state file holds.
    std::vector<std::string> MarketLines() const;
    // Writes the state file when it changed.
    void Save();
    // Lines for the journal since the last call.
    std::vector<std::string> TakeNotices();

private:
    void Open();
    void MoveAside(const std::string& why);

    std::string FFolder;
    std::unique_ptr<TDataServerStorage> FStorage;
    std::unique_ptr<TCacheState> FState;
    std::vector<std::string> FNotices;
};
