#pragma once
// Synthetic symbols for the data server: a few dozen across three markets,
// each with a random-walk price made from a fixed seed, so a seed always
// gives the same sequence of ticks and books. Any other valid name is served
// too: its symbol is made on first use, its price from the name and the seed.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace dsrv {

struct TSyntheticSymbol {
    std::string Name;
    std::string Market;
    double StartPrice = 0; // the symbol's history is made from it (its last daily close)
    double Price = 0;      // the last trade, in cents
    double Level = 0;      // the walk behind the price, not rounded
    double LastStep = 0;   // when the walk last moved (days since 1899-12-30; 0 not yet)
    double Open = 0, High = 0, Low = 0, PreviousClose = 0;
    uint64_t TotalVolume = 0;
    uint64_t Key = 0;   // from the name and the seed: seeds the symbol's history
    int32_t Number = 0; // 1, 2, ... in the order the symbols were made
    // When the symbol first traded live (0: not yet): its history is
    // synthetic up to then and is the trades streamed since.
    double Created = 0;
    struct TTrade {
        double DateTime;
        double Price;
        uint32_t Size;
    };
    std::vector<TTrade> Trades; // streamed since Created, oldest first
};

// Streamed trades kept per symbol; the older half goes when they pass it.
constexpr size_t TradeLogLimit = 1000000;

// splitmix64 step of state; fully specified, so a seed means the same data
// everywhere.
uint64_t SplitMix(uint64_t& state);
// FNV-1a of a name.
uint64_t NameHash(const std::string& name);

class TSyntheticMarket {
public:
    explicit TSyntheticMarket(uint64_t seed);

    // The symbols made at the start (36 in three markets).
    std::vector<std::string> BaseNames() const;
    // The symbol of name, made on first use; nullptr for a name the server
    // does not have: empty, longer than 15 characters, beginning or ending
    // with a blank, with a control character, or beginning with "NOSUCH"
    // (the tests' unknown symbols).
    TSyntheticSymbol* Find(const std::string& name);
    static bool Known(const std::string& name);
    // Every symbol made so far, in the order they were made.
    std::vector<const TSyntheticSymbol*> All() const;
    // The next trade of the symbol at time now (days since 1899-12-30):
    // its price walks on from the last trade with the volatility of its
    // one-minute history, whatever the time between trades; returns the
    // trade size. The trade joins the symbol's history.
    uint32_t Step(TSyntheticSymbol& s, double now);
    // A uniform number in [0, 1).
    double Uniform();
    uint64_t Next();
    uint64_t Seed() const { return FSeed; }

private:
    TSyntheticSymbol& Make(const std::string& name, const std::string& market, double price);

    uint64_t FSeed;
    uint64_t FState;
    size_t FBaseCount = 0;
    std::deque<TSyntheticSymbol> FSymbols; // stable addresses
    std::unordered_map<std::string, TSyntheticSymbol*> FIndex;
};

} // namespace dsrv
