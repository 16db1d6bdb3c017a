#include "tools/dataserver/SyntheticMarket.h"

#include <cmath>

namespace dsrv {

namespace {

const char* const Markets[3] = {"NAM", "EUR", "ASI"};
const char* const Roots[12] = {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR",
                               "GOLF", "HTLL", "INDG", "JLTT", "KILO", "LIMA"};

} // namespace

TSyntheticMarket::TSyntheticMarket(uint64_t seed) : FState(seed ^ 0x9E3779B97F4A7C15ull)
{
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 12; ++r) {
            TSyntheticSymbol s;
            s.Name = std::string(Roots[r]) + (m == 0 ? "" : m == 1 ? ".E" : ".A");
            s.Market = Markets[m];
            s.Price = std::round((5 + Uniform() * 195) * 100) / 100;
            s.Open = s.High = s.Low = s.Price;
            s.PreviousClose = std::round(s.Price * (0.98 + Uniform() * 0.04) * 100) / 100;
            FSymbols.push_back(s);
        }
}

// splitmix64: fully specified, so a seed means the same data everywhere.
uint64_t TSyntheticMarket::Next()
{
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double TSyntheticMarket::Uniform()
{
    return double(Next() >> 11) * (1.0 / 9007199254740992.0);
}

TSyntheticSymbol* TSyntheticMarket::Find(const std::string& name)
{
    for (auto& s : FSymbols)
        if (s.Name == name)
            return &s;
    return nullptr;
}

uint32_t TSyntheticMarket::Step(TSyntheticSymbol& s)
{
    const double move = (Uniform() - 0.5) * 0.004 * s.Price;
    s.Price = std::max(0.01, std::round((s.Price + move) * 100) / 100);
    s.High = std::max(s.High, s.Price);
    s.Low = std::min(s.Low, s.Price);
    const uint32_t size = 100 * (1 + uint32_t(Uniform() * 20));
    s.TotalVolume += size;
    return size;
}

} // namespace dsrv
