#include "tools/dataserver/SyntheticMarket.h"

#include "tools/dataserver/SyntheticHistory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dsrv {

namespace {

const char* const Markets[3] = {"NAM", "EUR", "ASI"};
const char* const Roots[12] = {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR",
                               "GOLF", "HTLL", "INDG", "JLTT", "KILO", "LIMA"};

double Unit(uint64_t v)
{
    return double(v >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace

uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t NameHash(const std::string& name)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : name)
        h = (h ^ c) * 0x100000001B3ull;
    return h;
}

TSyntheticMarket::TSyntheticMarket(uint64_t seed) : FSeed(seed), FState(seed ^ 0x9E3779B97F4A7C15ull)
{
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 12; ++r) {
            const double price = std::round((5 + Uniform() * 195) * 100) / 100;
            Make(std::string(Roots[r]) + (m == 0 ? "" : m == 1 ? ".E" : ".A"), Markets[m], price);
        }
    FBaseCount = FSymbols.size();
}

TSyntheticSymbol& TSyntheticMarket::Make(const std::string& name, const std::string& market, double price)
{
    TSyntheticSymbol& s = FSymbols.emplace_back();
    s.Name = name;
    s.Market = market;
    s.StartPrice = s.Price = s.Level = s.Open = s.High = s.Low = s.PreviousClose = price;
    s.Key = NameHash(name) ^ (FSeed * 0xD6E8FEB86659FD93ull);
    // Trading goes on from the symbol's history: from its last tick so far,
    // with the close of the day before that tick's day as the previous close.
    const double now = NowDateTime();
    const TSyntheticHistory history(std::floor(now), now);
    const std::vector<TServerBar> last = history.Select(s, 65535, 0, 0, 1);
    if (!last.empty()) {
        s.Price = s.Level = s.Open = s.High = s.Low = last.back().Close;
        const std::vector<TServerBar> daily = history.Daily(s);
        const auto day = std::lower_bound(daily.begin(), daily.end(), std::floor(last.back().DateTime),
                                          [](const TServerBar& b, double d) { return b.DateTime < d; });
        if (day != daily.begin())
            s.PreviousClose = std::prev(day)->Close;
    }
    s.Number = int32_t(FSymbols.size());
    FIndex[name] = &s;
    return s;
}

std::vector<std::string> TSyntheticMarket::BaseNames() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < FBaseCount; ++i)
        names.push_back(FSymbols[i].Name);
    return names;
}

std::vector<const TSyntheticSymbol*> TSyntheticMarket::All() const
{
    std::vector<const TSyntheticSymbol*> all;
    all.reserve(FSymbols.size());
    for (const auto& s : FSymbols)
        all.push_back(&s);
    return all;
}

bool TSyntheticMarket::Known(const std::string& name)
{
    // Blanks stand only inside a name, as in the futures of a chain ("DLTA F1").
    if (name.empty() || name.size() > 15 || name.front() == ' ' || name.back() == ' ' || name.rfind("NOSUCH", 0) == 0)
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= ' ' && c < 127; });
}

TSyntheticSymbol* TSyntheticMarket::Find(const std::string& name)
{
    auto it = FIndex.find(name);
    if (it != FIndex.end())
        return it->second;
    if (!Known(name))
        return nullptr;
    // Made from the name, not from the shared sequence, so a symbol's price
    // does not depend on the order symbols were asked for.
    uint64_t state = NameHash(name) ^ FSeed;
    const double price = std::round((5 + Unit(SplitMix(state)) * 195) * 100) / 100;
    const size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
    return &Make(name, suffix == ".E" ? Markets[1] : suffix == ".A" ? Markets[2] : Markets[0], price);
}

uint64_t TSyntheticMarket::Next()
{
    return SplitMix(FState);
}

double TSyntheticMarket::Uniform()
{
    return Unit(Next());
}

uint32_t TSyntheticMarket::Step(TSyntheticSymbol& s, double now)
{
    // The history moves each minute by a uniform step within half of
    // MinuteStep of the price either way; over t minutes that step scaled by
    // the root of t has the same variance, so the live price wanders as far
    // as the history does, at any rate of trades.
    if (s.Created == 0) {
        // The first trade: the history stays synthetic up to now, and
        // trading goes on from its last tick.
        const std::vector<TServerBar> last = TSyntheticHistory(std::floor(now), now).Select(s, 65535, 0, 0, 1);
        if (!last.empty())
            s.Price = s.Level = last.back().Close;
        s.Created = now;
    }
    const double minutes = s.LastStep > 0 ? std::max(0.0, now - s.LastStep) * 1440 : 0;
    s.LastStep = now;
    const double move = (Uniform() - 0.5) * MinuteStep * s.Level * std::sqrt(minutes);
    s.Level = std::max(0.01, s.Level + move);
    s.Price = std::max(0.01, std::round(s.Level * 100) / 100);
    s.High = std::max(s.High, s.Price);
    s.Low = std::min(s.Low, s.Price);
    const uint32_t size = 100 * (1 + uint32_t(Uniform() * 20));
    s.TotalVolume += size;
    if (s.Trades.size() >= TradeLogLimit)
        s.Trades.erase(s.Trades.begin(), s.Trades.begin() + long(TradeLogLimit / 2));
    s.Trades.push_back({now, s.Price, size});
    return size;
}

} // namespace dsrv
