/*
 * Feed threads merge levels and resets into one entry per book, and the GUI thread takes them out
 * as plain lists. Dropped is set in Level, outlives Take and ends only when Forget erases the
 * entry.
 */
#include "core/host/BookHandOver.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Identifiers name one symbol whatever their (ASCII) case, as the feeds take
// them; finding and forgetting a book go by this one rule.
bool SameIdent(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so std::equal cannot run past b; unsigned char keeps toupper
    // defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

} // namespace

// The reference points into FBooks, so it holds only under the lock and until entries are added or
// erased. A null ident counts as empty.
TBookHandOver::TWaiting& TBookHandOver::Find(const std::string& dataFeed, const char* ident)
{
    const char* id = ident ? ident : "";
    for (TWaiting& b : FBooks)
        if (b.DataFeed == dataFeed && SameIdent(b.Ident, id))
            return b;
    TWaiting& b = FBooks.emplace_back();
    b.DataFeed = dataFeed;
    b.Ident = id;
    return b;
}

void TBookHandOver::Level(const std::string& dataFeed, const char* ident, int index, const TBidAsk& data)
{
    std::lock_guard<std::mutex> lock(FLock);
    TWaiting& b = Find(dataFeed, ident);
    if (b.Dropped)
        return;
    // Bid sorts before ask within an index: (0,0), (0,1), (1,0).
    const std::pair<int, int> key{index, data.IsBid ? 0 : 1};
    if (auto it = b.Levels.find(key); it != b.Levels.end()) {
        MergeBidAsk(it->second, data);
        return;
    }
    // Only a new place gets here: with 2048 waiting, updates to those still merge, but another
    // place drops the book.
    if (b.Levels.size() >= MaxLevels) {
        b.Levels.clear();
        b.Reset = b.Dropped = true;
        return;
    }
    b.Levels.emplace(key, data);
}

void TBookHandOver::Reset(const std::string& dataFeed, const char* ident)
{
    std::lock_guard<std::mutex> lock(FLock);
    TWaiting& b = Find(dataFeed, ident);
    if (b.Dropped)
        return;
    b.Levels.clear();
    b.Reset = true;
}

std::vector<TBookHandOver::TBook> TBookHandOver::Take()
{
    std::vector<TBook> books;
    std::lock_guard<std::mutex> lock(FLock);
    for (TWaiting& w : FBooks) {
        // Also skips a dropped book whose reset was already taken, so it is reported once.
        if (!w.Reset && w.Levels.empty())
            continue;
        TBook& b = books.emplace_back();
        b.DataFeed = w.DataFeed;
        b.Ident = w.Ident;
        b.Reset = w.Reset;
        b.Dropped = w.Dropped;
        b.Levels.reserve(w.Levels.size());
        for (const auto& [key, data] : w.Levels)
            b.Levels.push_back({key.first, data});
        w.Levels.clear();
        w.Reset = false;
    }
    // Only a dropped book is kept with nothing waiting: it refuses levels
    // until it is forgotten.
    std::erase_if(FBooks, [](const TWaiting& w) { return !w.Dropped; });
    return books;
}

void TBookHandOver::Forget(const std::string& dataFeed, const std::string& ident)
{
    std::lock_guard<std::mutex> lock(FLock);
    std::erase_if(FBooks, [&](const TWaiting& w) { return w.DataFeed == dataFeed && SameIdent(w.Ident, ident); });
}

size_t TBookHandOver::Count() const
{
    std::lock_guard<std::mutex> lock(FLock);
    size_t n = 0;
    // A reset with three levels counts as 4.
    for (const TWaiting& w : FBooks)
        n += w.Levels.size() + (w.Reset ? 1 : 0);
    return n;
}
