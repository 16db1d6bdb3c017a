#include "serverfeed/client/KvtHistory.h"

#include "platform/DateTime.h"
#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/WireReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

THistoryBar& THistory::Add()
{
    return FBars.emplace_back();
}

void THistory::Sort()
{
    std::stable_sort(FBars.begin(), FBars.end(),
                     [](const THistoryBar& a, const THistoryBar& b) { return a.DateTime < b.DateTime; });
}

bool SameBar(const THistoryBar& a, const THistoryBar& b)
{
    static_assert(sizeof(THistoryBar) == 56, "a bar has no padding");
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

struct TBarHash {
    size_t operator()(const THistoryBar* b) const
    {
        uint64_t words[sizeof(THistoryBar) / 8];
        std::memcpy(words, b, sizeof words);
        uint64_t h = 1469598103934665603ull;
        for (uint64_t w : words)
            h = (h ^ w) * 1099511628211ull;
        return size_t(h);
    }
};

struct TBarEqual {
    bool operator()(const THistoryBar* a, const THistoryBar* b) const { return SameBar(*a, *b); }
};

} // namespace

TThinned ThinBars(std::vector<THistoryBar>& bars, size_t most)
{
    TThinned thinned;
    // The distinct bars kept at the current time stamp (each lies before
    // the next one written, so the pointers stay valid).
    std::unordered_set<const THistoryBar*, TBarHash, TBarEqual> run;
    size_t kept = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (kept > 0 && bars[i].DateTime != bars[kept - 1].DateTime) {
            if (!run.empty())
                run.clear();
        } else if (kept > 0) {
            if (run.empty())
                run.insert(&bars[kept - 1]);
            if (run.count(&bars[i])) {
                ++thinned.Copies;
                continue;
            }
            if (run.size() >= most) {
                ++thinned.Crowded;
                continue;
            }
        }
        bars[kept] = bars[i];
        if (!run.empty())
            run.insert(&bars[kept]);
        ++kept;
    }
    bars.resize(kept);
    return thinned;
}

void THistory::RoundPrices()
{
    for (THistoryBar& b : FBars) {
        b.Open = RoundTo(6, b.Open);
        b.Close = RoundTo(6, b.Close);
        b.High = RoundTo(6, b.High);
        b.Low = RoundTo(6, b.Low);
    }
}

void SetShortString(uint8_t& length, char (&text)[15], const std::string& value)
{
    std::memset(text, 0, sizeof text);
    length = uint8_t(std::min<size_t>(value.size(), sizeof text));
    std::memcpy(text, value.data(), length);
}

std::string ShortString(uint8_t length, const char (&text)[15])
{
    return std::string(text, std::min<size_t>(length, sizeof text));
}

THistoryRequestParams MakeHistoryRangeParams(const std::string& symbol, uint16_t periodicity, double from, double to)
{
    THistoryRequestParams p{};
    p.Periodicity = periodicity;
    p.From = from;
    std::memcpy(p.To, &to, 8);
    SetShortString(p.SymbolLength, p.Symbol, symbol);
    return p;
}

THistoryRequestParams MakeHistoryCountParams(const std::string& symbol, uint16_t periodicity, int32_t count,
                                             int32_t sessions)
{
    THistoryRequestParams p{};
    p.Periodicity = periodicity;
    p.From = -double(count);
    std::memcpy(p.To, &sessions, 4);
    SetShortString(p.SymbolLength, p.Symbol, symbol);
    return p;
}

TUpdateHistoryParams MakeUpdateHistoryParams(const std::string& symbol, uint16_t periodicity, uint32_t since)
{
    TUpdateHistoryParams p{};
    p.Since = since;
    p.Periodicity = periodicity;
    SetShortString(p.SymbolLength, p.Symbol, symbol);
    return p;
}

bool HistoryCountForm(const THistoryRequestParams& p, int32_t& count, int32_t& sessions)
{
    if (!(p.From < 0))
        return false;
    count = p.From < -2147483647.0 ? 2147483647 : int32_t(-p.From);
    std::memcpy(&sessions, p.To, 4);
    return true;
}

double HistoryTo(const THistoryRequestParams& p)
{
    double to;
    std::memcpy(&to, p.To, 8);
    return to;
}

namespace {

// Eight bytes of the stream from byteIndex, most significant first; bytes
// past the end read as zero.
inline uint64_t LoadBits(const uint8_t* bits, size_t size, size_t byteIndex)
{
    uint64_t v = 0;
    if (byteIndex + 8 <= size) {
        std::memcpy(&v, bits + byteIndex, 8);
        return __builtin_bswap64(v);
    }
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | (byteIndex + i < size ? bits[byteIndex + i] : 0);
    return v;
}

// One packed column of n values of type T (uint16_t or uint32_t): the first
// value is the base, each next one the base with the bits of the mask
// replaced by the next k bits of the stream. Parse checks the column against
// the bytes present; Decode then gives any run of its values.
template <typename T> class TPackedColumn {
public:
    void Parse(TWireReader& r, int32_t n, const char* name)
    {
        constexpr size_t W = sizeof(T);
        const int32_t length = r.I32();
        if (length < int32_t(2 * W) || size_t(length) > r.Remaining())
            throw EKvtDecodeError(std::string("History column ") + name + ": length " + std::to_string(length) +
                                  " with " + std::to_string(r.Remaining()) + " bytes left");
        const uint8_t* p = r.Current();
        r.Skip(size_t(length));
        T mask;
        std::memcpy(&FBase, p, W);
        std::memcpy(&mask, p + W, W);
        FBits = p + 2 * W;
        FBytes = size_t(length) - 2 * W;
        FK = std::popcount(mask);
        if (FK == 0 || n <= 1) {
            FK = 0;
            return;
        }
        if (uint64_t(n - 1) * uint64_t(FK) > uint64_t(FBytes) * 8)
            throw EKvtDecodeError(std::string("History column ") + name + ": " + std::to_string(n) + " values of " +
                                  std::to_string(FK) + " bits need more than its " + std::to_string(FBytes) + " bytes");
        FShift = std::countr_zero(mask);
        FContiguous = (T(mask >> FShift) & T(T(mask >> FShift) + 1)) == 0;
        for (int j = 0, b = int(W * 8) - 1; b >= 0; --b)
            if (mask & (T(1) << b))
                FPositions[j++] = b;
    }

    // Every value is the base.
    bool Constant() const { return FK == 0; }

    // Values from..from + count - 1 into out.
    void Decode(int32_t from, int32_t count, T* out) const
    {
        if (FK == 0) {
            std::fill(out, out + count, FBase);
            return;
        }
        int32_t i = 0;
        if (from == 0) {
            out[0] = FBase;
            i = 1;
        }
        size_t bit = size_t(from + i - 1) * size_t(FK);
        if (FContiguous) {
            for (; i < count; ++i, bit += size_t(FK))
                out[i] = FBase ^ T(((LoadBits(FBits, FBytes, bit >> 3) << (bit & 7)) >> (64 - FK)) << FShift);
            return;
        }
        for (; i < count; ++i, bit += size_t(FK)) {
            const uint64_t v = (LoadBits(FBits, FBytes, bit >> 3) << (bit & 7)) >> (64 - FK);
            T d = 0;
            for (int j = 0; j < FK; ++j)
                d |= T(((v >> (FK - 1 - j)) & 1u) << FPositions[j]);
            out[i] = FBase ^ d;
        }
    }

private:
    T FBase = 0;
    const uint8_t* FBits = nullptr;
    size_t FBytes = 0;
    int FK = 0; // bits a value; 0: every value is the base
    int FShift = 0;
    bool FContiguous = false;
    int FPositions[32] = {};
};

float AsSingle(uint32_t v)
{
    return std::bit_cast<float>(v);
}

// A volume or open interest column value as a whole number: truncated, NaN
// as 0, and values beyond the 64-bit range clamped to it.
int64_t WholeOf(uint32_t v)
{
    const double x = AsSingle(v);
    if (std::isnan(x))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (x >= limit)
        return std::numeric_limits<int64_t>::max();
    if (x <= -limit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(std::trunc(x));
}

} // namespace

void DecodePackedHistory(const uint8_t* data, size_t size, THistory& history)
{
    TWireReader r(data, size);
    const int16_t period = int16_t(r.U16());
    int32_t n = r.I32();
    if (n <= 0)
        return;
    // Each column carries at least its length, base and mask; a count beyond
    // what memory may hold is refused before anything is allocated.
    constexpr int64_t MaxBars = kvt::MaxDecodedSize / int64_t(sizeof(THistoryBar));
    if (n > MaxBars)
        throw EKvtDecodeError("History block of " + std::to_string(n) + " bars exceeds the limit of " +
                              std::to_string(MaxBars));
    const bool ticks = period == -1;
    const bool daily = period == 1440;
    TPackedColumn<uint16_t> days;
    TPackedColumn<uint32_t> times, close, volume, open, high, low, oi;
    days.Parse(r, n, "Days");
    times.Parse(r, n, "Times");
    close.Parse(r, n, "Close");
    volume.Parse(r, n, "Volume");
    if (!ticks) {
        open.Parse(r, n, "Open");
        high.Parse(r, n, "High");
        low.Parse(r, n, "Low");
    }
    if (daily)
        oi.Parse(r, n, "OpenInterest");
    // Constant days and times put every bar of the block at one time stamp:
    // the block holds no more bars than one stamp may, whatever it announces.
    if (days.Constant() && times.Constant() && n > int32_t(kvt::MaxBarsPerStamp(ticks))) {
        history.Crowded += size_t(n) - kvt::MaxBarsPerStamp(ticks);
        n = int32_t(kvt::MaxBarsPerStamp(ticks));
    }

    // The columns are decoded a run at a time into buffers that stay in the
    // cache, and each bar is written once, whole.
    constexpr int32_t Run = 256;
    uint16_t d[Run];
    uint32_t t[Run], c[Run], v[Run], o[Run], h[Run], l[Run], x[Run];
    history.Reserve(size_t(history.Count()) + size_t(n));
    // A bar without a date or with infinite prices is left out, and so is a
    // time of day that reaches into later days.
    const auto append = [&](const THistoryBar& bar, uint32_t time) {
        if (time < uint32_t(MSecsPerDay) && IsHistoryBar(bar))
            history.Append(bar);
    };
    for (int32_t from = 0; from < n; from += Run) {
        const int32_t m = std::min(Run, n - from);
        days.Decode(from, m, d);
        times.Decode(from, m, t);
        close.Decode(from, m, c);
        volume.Decode(from, m, v);
        if (ticks) {
            for (int32_t i = 0; i < m; ++i) {
                const double price = AsSingle(c[i]);
                append({d[i] + t[i] / 86400000.0, price, price, price, price, WholeOf(v[i]), 0}, t[i]);
            }
            continue;
        }
        open.Decode(from, m, o);
        high.Decode(from, m, h);
        low.Decode(from, m, l);
        if (daily)
            oi.Decode(from, m, x);
        for (int32_t i = 0; i < m; ++i)
            append({d[i] + t[i] / 86400000.0, AsSingle(o[i]), AsSingle(c[i]), AsSingle(h[i]), AsSingle(l[i]),
                    WholeOf(v[i]), daily ? WholeOf(x[i]) : 0},
                   t[i]);
    }
}

bool IsHistoryBar(const THistoryBar& bar)
{
    return bar.DateTime > 0 && IsValidDateTime(bar.DateTime) && !std::isinf(bar.Open) && !std::isinf(bar.High) &&
           !std::isinf(bar.Low) && !std::isinf(bar.Close);
}

void DecodeHistoryRecord(const uint8_t* record, THistoryBar& bar)
{
    uint32_t stamp, open, close, high;
    int64_t base, volume;
    uint64_t x;
    std::memcpy(&stamp, record + 4, 4);
    std::memcpy(&base, record + 8, 8);
    std::memcpy(&open, record + 16, 4);
    std::memcpy(&close, record + 20, 4);
    std::memcpy(&high, record + 24, 4);
    std::memcpy(&volume, record + 28, 8);
    std::memcpy(&x, record + 36, 8);
    const int e = record[43] & 0x0F;
    const double unit = std::pow(10.0, e - 4);
    bar.DateTime = stamp / 1440.0;
    bar.Low = double(base) * unit;
    bar.Open = bar.Low + open * unit;
    bar.Close = bar.Low + close * unit;
    bar.High = bar.Low + high * unit;
    bar.Volume = volume;
    if (x & HistoryTickFlag) {
        bar.OpenInterest = 0;
        bar.DateTime += double(x & (HistoryTickFlag - 1)) / 86400000.0;
    } else {
        bar.OpenInterest = int64_t(x & ((uint64_t(1) << 56) - 1));
    }
}
