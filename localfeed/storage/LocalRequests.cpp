#include "localfeed/storage/LocalRequests.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "base/XvTimeZone.h"

#include "platform/Numeric.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace localfeed {

namespace {

int ToInteger(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

uint8_t HistoryPeriodicityOf(uint8_t periodicity)
{
    switch (periodicity) {
    case mpTick:
    case mpIntraday: return 0;
    case mpDaily: return 1;
    case mpWeekly: return 2;
    default: return 3; // monthly; quarterly and yearly have no finer kin in the contract
    }
}

} // namespace

TLocalIdent ParseLocalIdent(const std::string& ident)
{
    TLocalIdent r;
    size_t pos = 0;
    std::string* fields[] = {&r.Format, &r.Folder, &r.Symbol};
    for (std::string* f : fields) {
        const size_t bar = ident.find('|', pos);
        *f = ident.substr(std::min(pos, ident.size()), bar == std::string::npos ? std::string::npos : bar - pos);
        pos = bar == std::string::npos ? ident.size() : bar + 1;
    }
    const size_t bar = ident.find('|', pos);
    const std::string periodicity =
        ident.substr(std::min(pos, ident.size()), bar == std::string::npos ? std::string::npos : bar - pos);
    const std::string interval = bar == std::string::npos ? std::string() : ident.substr(bar + 1);
    r.Periodicity = uint8_t(ToInteger(periodicity));
    r.Interval = ToInteger(interval);
    return r;
}

void CheckIdentFolder(const std::string& folder)
{
    if (folder.find('|') != std::string::npos)
        throw ELocalFeedError("The folder '" + folder +
                              "' cannot be used: its path contains the character '|', which separates the "
                              "fields of a symbol identifier");
}

std::string MakeLocalIdent(const std::string& format, const std::string& folder, const std::string& symbol,
                           int periodicity, int interval)
{
    CheckIdentFolder(folder);
    return format + "|" + folder + "|" + symbol + "|" + std::to_string(periodicity) + "|" + std::to_string(interval);
}

bool GetLocalSymbolInfo(const TLocalIdent& ident, TLocalSymbolInfo& info)
{
    info = TLocalSymbolInfo();
    if (!ident.IsMetaStock()) {
        TCSIDatabase db;
        db.SetDirectory(ident.Folder);
        db.Open();
        info.HistoryPeriodicity = 1;
        info.HistoryInterval = 0;
        const int i = db.Symbols().IndexOfCode(ident.Symbol);
        if (i >= 0 && db.Symbols().Items(i).HasRecords()) {
            TCSISymbol& s = db.Symbols().Items(i);
            info.Description = s.GetName();
            info.HistoryFrom = s.FirstDate();
            info.HistoryTo = s.LastDate();
        } else {
            info.HistoryFrom = -1.0;
            info.HistoryTo = DateOf(Now());
        }
        return true;
    }

    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder))
        return false;
    TMetaStockStorage storage; // the request's own, read-only
    storage.SetDirectory(ident.Folder);
    storage.Open();
    const int i = storage.Symbols().IndexOf(ident.Symbol, ident.Periodicity, uint8_t(ident.Interval));
    if (i < 0)
        return false;
    TSymbol& entry = storage.Symbols().Items(i);
    info.Description = entry.GetDescription();
    info.HistoryPeriodicity = HistoryPeriodicityOf(ident.Periodicity);
    info.HistoryInterval = entry.GetInterval();
    info.TickHistory = ident.Periodicity == mpIntraday && info.HistoryInterval == 0;
    TSymbolRecords& records = entry.Records();
    if (records.Count() > 0) {
        info.HistoryFrom = records.DateTimeAt(0);
        info.HistoryTo = records.DateTimeAt(records.Count() - 1);
    }
    return true;
}

namespace {

// The computer's local time to UTC as ZoneTimeToUTC gives it, one zone
// look-up per day: the offset changes at most twice a year, so a day whose
// first and last seconds have the same offset has it throughout. SetDay
// comes with each new date; Convert then takes times of that day.
class TLocalToUtc {
public:
    void SetDay(TDateTime day)
    {
        if (day <= 0) {
            FUniform = false; // such times pass unchanged; leave it to the conversion
            return;
        }
        const int first = Minutes(day);
        FUniform = first == Minutes(day + 1.0 - 1.0 / SecsPerDay);
        FOffset = double(first) / MinsPerDay;
    }
    TDateTime Convert(TDateTime local) const { return FUniform ? local + FOffset : ZoneTimeToUTC(tzLocal, local); }

private:
    static int Minutes(TDateTime t) { return int(Round((ZoneTimeToUTC(tzLocal, t) - t) * MinsPerDay)); }

    bool FUniform = false;
    double FOffset = 0; // days
};

// Byte offset of a field in records of the mask; -1 when they lack it.
constexpr int FieldOffset(uint8_t mask, TRecordField field)
{
    return (mask >> field) & 1 ? 4 * (std::popcount(unsigned(mask) & ((2u << field) - 1)) - 1) : -1;
}

template <uint8_t Mask, TRecordField Field> constexpr int kOffset = FieldOffset(Mask, Field);

// Decodes records into bars in blocks, one instance per layout, so that the
// field offsets are constants and the loop does only the work its fields
// need. Records of one date share its decode (and its offset to UTC).
template <uint8_t Mask> class TRecordDecoder {
public:
    explicit TRecordDecoder(bool toUtc) : FToUtc(toUtc) {}

    static constexpr int kRecordSize = 4 * std::popcount(Mask);

    // The bar of one record; raises for an impossible date.
    void Decode(const uint8_t* record, TLocalBar& bar) { DecodeOne(record, bar); }

private:
    TDateTime DateOf(const uint8_t* record)
    {
        uint32_t raw;
        std::memcpy(&raw, record + kOffset<Mask, rfDate>, 4);
        if (FHaveDate && raw == FRawDate)
            return FDate; // the same bytes: the same date
        const double d = MbfToDouble(record + kOffset<Mask, rfDate>);
        if (!FHaveDate || d != FStoredDate) {
            FDate = MetaStockDateToDateTime(d); // raises for an impossible date
            FStoredDate = d;
            FHaveDate = true;
            if (FToUtc)
                FUtc.SetDay(FDate);
        }
        FRawDate = raw; // only once its date is known
        return FDate;
    }

    // The time of day of a record. A day's bars repeat the times of the day
    // before, so each stored time is decoded once and kept by its bytes.
    TDateTime TimeOf(const uint8_t* record)
    {
        constexpr int offset = std::max(kOffset<Mask, rfTime>, 0);
        uint32_t raw;
        std::memcpy(&raw, record + offset, 4);
        TTimeSlot& slot = FTimes[(raw * 0x9E3779B1u) >> (32 - kTimeSlotBits)];
        if (slot.Raw != raw) {
            slot.Raw = raw;
            slot.Time = FastMetaStockTimeToTime(MbfToDouble(record + offset));
        }
        return slot.Time;
    }

    TDateTime DateTimeOf(const uint8_t* record)
    {
        TDateTime dateTime = DateOf(record);
        if constexpr (kOffset<Mask, rfTime> >= 0)
            dateTime += TimeOf(record);
        return FToUtc ? FUtc.Convert(dateTime) : dateTime;
    }

#if defined(__SSE2__)
    template <int Offset> static int32_t Field32(const uint8_t* record)
    {
        int32_t v = 0;
        if constexpr (Offset >= 0)
            std::memcpy(&v, record + Offset, 4);
        return v;
    }

    // The stored fields F..F + 3 (0 for those the layout lacks).
    template <TRecordField F> static __m128i Fields(const uint8_t* record)
    {
        constexpr int o0 = kOffset<Mask, F>, o1 = kOffset<Mask, TRecordField(F + 1)>,
                      o2 = kOffset<Mask, TRecordField(F + 2)>, o3 = kOffset<Mask, TRecordField(F + 3)>;
        if constexpr (o0 >= 0 && o1 == o0 + 4 && o2 == o0 + 8 && o3 == o0 + 12)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + o0));
        else
            return _mm_setr_epi32(Field32<o0>(record), Field32<o1>(record), Field32<o2>(record), Field32<o3>(record));
    }

    // MbfToDouble of four stored fields: the first two in lo, the others in hi.
    static void MbfToDouble4(__m128i w, __m128d& lo, __m128d& hi)
    {
        const __m128i exponent = _mm_srli_epi32(w, 24);
        const __m128i zero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
        // High and low halves of each double: sign, exponent rebiased from
        // 129 to 1023, the 23-bit fraction widened to 52 bits.
        __m128i high =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(w, 8), _mm_set1_epi32(int32_t(0x80000000u))),
                         _mm_or_si128(_mm_slli_epi32(_mm_add_epi32(exponent, _mm_set1_epi32(1023 - 129)), 20),
                                      _mm_and_si128(_mm_srli_epi32(w, 3), _mm_set1_epi32(0xFFFFF))));
        __m128i low = _mm_slli_epi32(w, 29);
        high = _mm_andnot_si128(zero, high); // exponent 0 is 0.0
        low = _mm_andnot_si128(zero, low);
        lo = _mm_castsi128_pd(_mm_unpacklo_epi32(low, high));
        hi = _mm_castsi128_pd(_mm_unpackhi_epi32(low, high));
    }

    static __m128d Magnitude(__m128d v)
    {
        return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
    }

    // PriceValue of two values: (x + 1.5 x 2^52) - 1.5 x 2^52 is RoundFast's
    // integer, exactly, for |x| below 2^51.
    static __m128d PriceValue2(__m128d stored)
    {
        const __m128d shift = _mm_set1_pd(6755399441055744.0), scale = _mm_set1_pd(10000.0);
        const __m128d scaled = _mm_mul_pd(stored, scale);
        const __m128d fits = _mm_cmplt_pd(Magnitude(scaled), _mm_set1_pd(0x1p51));
        const __m128d value = _mm_div_pd(_mm_sub_pd(_mm_add_pd(scaled, shift), shift), scale);
        return _mm_or_pd(_mm_and_pd(fits, value), _mm_andnot_pd(fits, stored));
    }

    // IntegerValue of two values. Below 2^51 the integer is the distance
    // between the bit patterns of x + 1.5 x 2^52 and 1.5 x 2^52.
    static void IntegerValue2(__m128d stored, int64_t& a, int64_t& b)
    {
        const __m128d shift = _mm_set1_pd(6755399441055744.0);
        if (_mm_movemask_pd(_mm_cmplt_pd(Magnitude(stored), _mm_set1_pd(0x1p51))) != 3) {
            a = IntegerValue(_mm_cvtsd_f64(stored));
            b = IntegerValue(_mm_cvtsd_f64(_mm_unpackhi_pd(stored, stored)));
            return;
        }
        const __m128i n = _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(stored, shift)), _mm_castpd_si128(shift));
        a = _mm_cvtsi128_si64(n);
        b = _mm_cvtsi128_si64(_mm_unpackhi_epi64(n, n));
    }

    void DecodeOne(const uint8_t* record, TLocalBar& bar)
    {
        __m128d dateAndTime, openHigh, lowClose, volumes; // date and time are taken on their own
        MbfToDouble4(Fields<rfDate>(record), dateAndTime, openHigh);
        MbfToDouble4(Fields<rfLow>(record), lowClose, volumes);
        bar.DateTime = DateTimeOf(record);
        const __m128d nan = _mm_set1_pd(NaN);
        openHigh = PriceValue2(openHigh);
        lowClose = PriceValue2(lowClose);
        if constexpr (kOffset<Mask, rfOpen> < 0)
            openHigh = _mm_move_sd(openHigh, nan);
        if constexpr (kOffset<Mask, rfHigh> < 0)
            openHigh = _mm_move_sd(nan, openHigh);
        if constexpr (kOffset<Mask, rfLow> < 0)
            lowClose = _mm_move_sd(lowClose, nan);
        if constexpr (kOffset<Mask, rfClose> < 0)
            lowClose = _mm_move_sd(nan, lowClose);
        _mm_storeu_pd(&bar.Open, openHigh);
        _mm_storeu_pd(&bar.Low, lowClose);
        IntegerValue2(volumes, bar.Volume, bar.OpenInterest); // absent fields are stored 0
    }
#else
    void DecodeOne(const uint8_t* record, TLocalBar& bar)
    {
        const auto price = [](const uint8_t* r, int offset) {
            return offset >= 0 ? PriceValue(MbfToDouble(r + offset)) : NaN;
        };
        const auto integer = [](const uint8_t* r, int offset) -> int64_t {
            return offset >= 0 ? IntegerValue(MbfToDouble(r + offset)) : 0;
        };
        bar.DateTime = DateTimeOf(record);
        bar.Open = price(record, kOffset<Mask, rfOpen>);
        bar.High = price(record, kOffset<Mask, rfHigh>);
        bar.Low = price(record, kOffset<Mask, rfLow>);
        bar.Close = price(record, kOffset<Mask, rfClose>);
        bar.Volume = integer(record, kOffset<Mask, rfVolume>);
        bar.OpenInterest = integer(record, kOffset<Mask, rfOpenInt>);
    }
#endif

    struct TTimeSlot {
        uint32_t Raw = 0; // stored bytes; 0 decodes to 0, the time an empty slot holds
        TDateTime Time = 0;
    };
    static constexpr int kTimeSlotBits = 10;

    bool FToUtc;
    TLocalToUtc FUtc;
    std::array<TTimeSlot, size_t(1) << kTimeSlotBits> FTimes{};
    bool FHaveDate = false;
    uint32_t FRawDate = 0;
    double FStoredDate = 0;
    TDateTime FDate = 0;
};

static_assert(offsetof(TLocalBar, High) == offsetof(TLocalBar, Open) + sizeof(double) &&
                  offsetof(TLocalBar, Close) == offsetof(TLocalBar, Low) + sizeof(double) &&
                  offsetof(TLocalBar, OpenInterest) == offsetof(TLocalBar, Volume) + sizeof(int64_t),
              "the decoder stores open and high, low and close as pairs");

// Sends records first..count - 1, each bar to the sink as soon as it is
// decoded: the sink's work on one bar overlaps the decode of the next.
template <uint8_t Mask>
void SendRecords(TSymbolRecords& records, int first, int count, bool toUtc, ILocalHistorySink& sink)
{
    TRecordDecoder<Mask> decoder(toUtc);
    TLocalBar bar;
    for (int r = first; r < count;) {
        int n = 0;
        const uint8_t* block = records.ReadBlock(r, n);
        n = std::min(n, count - r);
        for (int k = 0; k < n; ++k, block += TRecordDecoder<Mask>::kRecordSize) {
            decoder.Decode(block, bar);
            sink.Bar(bar);
        }
        r += n;
    }
}

void SendMetaStockBars(TMetaStockStorage& storage, const TLocalIdent& ident, const TLocalHistoryRange& range,
                       ILocalHistorySink& sink)
{
    const int i = storage.Symbols().IndexOf(ident.Symbol, ident.Periodicity, uint8_t(ident.Interval));
    if (i < 0)
        return;
    TSymbolRecords& records = storage.Symbols().Items(i).Records();
    const int count = records.Count();
    int first;
    if (range.ByCount) {
        first = count - std::min(std::max(range.Count, 0), count);
    } else {
        first = std::max(records.LocateDate(range.FromDate), 0);
    }

    const bool toUtc = ident.Periodicity == mpIntraday;
    switch (records.Mask()) {
    case 0x63: SendRecords<0x63>(records, first, count, toUtc, sink); break;
    case 0x79: SendRecords<0x79>(records, first, count, toUtc, sink); break;
    case 0x7B: SendRecords<0x7B>(records, first, count, toUtc, sink); break;
    case 0x7D: SendRecords<0x7D>(records, first, count, toUtc, sink); break;
    case 0x7F: SendRecords<0x7F>(records, first, count, toUtc, sink); break;
    case 0xFD: SendRecords<0xFD>(records, first, count, toUtc, sink); break;
    case 0xFF: SendRecords<0xFF>(records, first, count, toUtc, sink); break;
    default: break; // Mask() raised for every other layout
    }
}

void SendCSIBars(const TLocalIdent& ident, ILocalHistorySink& sink)
{
    TCSIDatabase db;
    db.SetDirectory(ident.Folder);
    db.Open();
    const int i = db.Symbols().IndexOfCode(ident.Symbol);
    if (i < 0)
        return;
    TLocalBar bar;
    db.Symbols().Items(i).ForEachRecord([&](const TCSIRecord& r) {
        bar.DateTime = r.Date();
        bar.Open = r.Open();
        bar.High = r.High();
        bar.Low = r.Low();
        bar.Close = r.Close();
        bar.Volume = r.Volume();
        bar.OpenInterest = r.OpenInt();
        sink.Bar(bar);
    });
}

} // namespace

void SendLocalHistory(const TLocalIdent& ident, const TLocalHistoryRange& range, ILocalHistorySink& sink)
{
    if (!ident.IsMetaStock()) {
        sink.Begin();
        try {
            SendCSIBars(ident, sink);
        } catch (...) {
            sink.Finish();
            throw;
        }
        sink.Finish();
        return;
    }

    // A storage of the request's own: nothing is shared with other threads,
    // and a listener may call the feed again from inside its callbacks.
    TMetaStockStorage storage;
    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder)) {
        sink.Begin();
        sink.Finish();
        return;
    }
    storage.SetDirectory(ident.Folder);
    storage.Open(); // a folder that cannot be opened raises before any call
    sink.Begin();
    try {
        SendMetaStockBars(storage, ident, range, sink);
    } catch (...) {
        storage.Close();
        sink.Finish();
        throw;
    }
    storage.Close();
    sink.Finish();
}

} // namespace localfeed
