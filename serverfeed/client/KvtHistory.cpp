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

THistoryBar& THistory::Add()
{
    return FBars.emplace_back();
}

void THistory::Sort()
{
    std::stable_sort(FBars.begin(), FBars.end(),
                     [](const THistoryBar& a, const THistoryBar& b) { return a.DateTime < b.DateTime; });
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

// One packed column of n values of type T (uint16_t or uint32_t).
template <typename T> void DecodeColumn(TWireReader& r, int32_t n, T* out, const char* name)
{
    constexpr size_t W = sizeof(T);
    const int32_t length = r.I32();
    if (length < int32_t(2 * W) || size_t(length) > r.Remaining())
        throw EKvtDecodeError(std::string("History column ") + name + ": length " + std::to_string(length) + " with " +
                              std::to_string(r.Remaining()) + " bytes left");
    const uint8_t* p = r.Current();
    r.Skip(size_t(length));
    T base, mask;
    std::memcpy(&base, p, W);
    std::memcpy(&mask, p + W, W);
    const uint8_t* bits = p + 2 * W;
    const size_t bytes = size_t(length) - 2 * W;
    const int k = std::popcount(mask);
    if (k == 0 || n <= 1) {
        std::fill(out, out + n, base);
        return;
    }
    if (uint64_t(n - 1) * uint64_t(k) > uint64_t(bytes) * 8)
        throw EKvtDecodeError(std::string("History column ") + name + ": " + std::to_string(n) + " values of " +
                              std::to_string(k) + " bits need more than its " + std::to_string(bytes) + " bytes");
    out[0] = base;
    const int shift = std::countr_zero(mask);
    const bool contiguous = (T(mask >> shift) & T(T(mask >> shift) + 1)) == 0;
    int positions[32];
    for (int j = 0, b = int(W * 8) - 1; b >= 0; --b)
        if (mask & (T(1) << b))
            positions[j++] = b;
    size_t bit = 0;
    for (int32_t i = 1; i < n; ++i, bit += size_t(k)) {
        const uint64_t v = (LoadBits(bits, bytes, bit >> 3) << (bit & 7)) >> (64 - k);
        T d;
        if (contiguous) {
            d = T(v << shift);
        } else {
            d = 0;
            for (int j = 0; j < k; ++j)
                d |= T(((v >> (k - 1 - j)) & 1u) << positions[j]);
        }
        out[i] = base ^ d;
    }
}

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
    const int32_t n = r.I32();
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
    const int columns = ticks ? 3 : daily ? 7 : 6; // 32-bit columns
    const auto days = std::make_unique_for_overwrite<uint16_t[]>(size_t(n));
    const auto values = std::make_unique_for_overwrite<uint32_t[]>(size_t(n) * size_t(columns));
    uint32_t* times = values.get();
    uint32_t* close = times + n;
    uint32_t* volume = close + n;
    uint32_t* open = volume + n;
    uint32_t* high = open + n;
    uint32_t* low = high + n;
    uint32_t* oi = low + n;
    DecodeColumn<uint16_t>(r, n, days.get(), "Days");
    DecodeColumn<uint32_t>(r, n, times, "Times");
    DecodeColumn<uint32_t>(r, n, close, "Close");
    DecodeColumn<uint32_t>(r, n, volume, "Volume");
    if (!ticks) {
        DecodeColumn<uint32_t>(r, n, open, "Open");
        DecodeColumn<uint32_t>(r, n, high, "High");
        DecodeColumn<uint32_t>(r, n, low, "Low");
    }
    if (daily)
        DecodeColumn<uint32_t>(r, n, oi, "OpenInterest");
    history.Reserve(size_t(history.Count()) + size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (times[i] >= uint32_t(MSecsPerDay))
            continue; // a time of day that reaches into later days
        THistoryBar b;
        b.DateTime = days[size_t(i)] + times[i] / 86400000.0;
        b.Close = AsSingle(close[i]);
        b.Volume = WholeOf(volume[i]);
        if (ticks) {
            b.Open = b.High = b.Low = b.Close;
        } else {
            b.Open = AsSingle(open[i]);
            b.High = AsSingle(high[i]);
            b.Low = AsSingle(low[i]);
            if (daily)
                b.OpenInterest = WholeOf(oi[i]);
        }
        if (IsHistoryBar(b))
            history.Add() = b;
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
