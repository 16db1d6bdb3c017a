#pragma once
// Synthetic symbols for the data server: a few dozen across three markets,
// each with a random-walk price made from a fixed seed, so a seed always
// gives the same sequence of ticks and books.
#include <cstdint>
#include <string>
#include <vector>

namespace dsrv {

struct TSyntheticSymbol {
    std::string Name;
    std::string Market;
    double Price = 0;
    double Open = 0, High = 0, Low = 0, PreviousClose = 0;
    uint64_t TotalVolume = 0;
};

class TSyntheticMarket {
public:
    explicit TSyntheticMarket(uint64_t seed);

    const std::vector<TSyntheticSymbol>& Symbols() const { return FSymbols; }
    // nullptr for an unknown name.
    TSyntheticSymbol* Find(const std::string& name);
    // Moves the symbol's price by one random step and returns the trade size.
    uint32_t Step(TSyntheticSymbol& s);
    // A uniform number in [0, 1).
    double Uniform();
    uint64_t Next();

private:
    uint64_t FState;
    std::vector<TSyntheticSymbol> FSymbols;
};

} // namespace dsrv
