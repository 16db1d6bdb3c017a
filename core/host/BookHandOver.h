#pragma once
// Market-book levels on their way from the feeds' threads to the GUI thread,
// merged per book (feed and identifier, whatever the identifier's case), side
// and level: a level that comes while an older one of the same place waits is
// merged into it (a NaN value is no news), and a reset clears what waits for
// its book. However fast a feed sends, a book waits as at most one reset and
// one update per level, so the GUI thread applies at most one state of each
// book per round.
//
// A book that comes to hold more than MaxLevels waiting levels (a feed that
// sends levels at ever new places) is dropped: what waits for it is cleared,
// it waits as a reset alone, marked Dropped, and its later levels are refused
// until the GUI thread forgets it (after asking for the book again).
//
// Lock contract: FLock guards FBooks and is held for nothing but their updates.
#include "core/contract/DataFeedTypes.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TBookHandOver {
public:
    static constexpr size_t MaxLevels = 2048;

    struct TLevel {
        int Index;
        TBidAsk Data;
    };
    // What waits for one book.
    struct TBook {
        std::string DataFeed, Ident;
        bool Reset = false;         // comes before the levels
        bool Dropped = false;       // past the ceiling: to be asked for again
        std::vector<TLevel> Levels; // by index, the bid before the ask
    };

    // ---- the feeds' threads
    void Level(const std::string& dataFeed, const char* ident, int index, const TBidAsk& data);
    void Reset(const std::string& dataFeed, const char* ident);

    // ---- the GUI thread
    // Every book something waits for, in the order they first came since
    // the last take; a dropped book stays dropped.
    std::vector<TBook> Take();
    // What waits for the book goes, and a dropped book takes levels again.
    void Forget(const std::string& dataFeed, const std::string& ident);
    // Levels and resets waiting.
    size_t Count() const;

private:
    struct TWaiting {
        std::string DataFeed, Ident;
        bool Reset = false, Dropped = false;
        std::map<std::pair<int, int>, TBidAsk> Levels; // (index, ask side) → level
    };
    // The book's entry, made when absent (under FLock).
    TWaiting& Find(const std::string& dataFeed, const char* ident);

    mutable std::mutex FLock;
    std::vector<TWaiting> FBooks; // guarded by FLock
};
