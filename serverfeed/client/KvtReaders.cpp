#include "serverfeed/client/KvtReaders.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Cuts the decimal text in [buf, end) after 5 decimals and parses it.
double CutText(char* buf, char* end)
{
    char* dot = static_cast<char*>(std::memchr(buf, '.', size_t(end - buf)));
    if (dot && end - dot > 6)
        end = dot + 6;
    double v = 0;
    std::from_chars(buf, end, v);
    return v;
}

double PlainOrNaN(double v)
{
    return (v == -1.0 || v == 0.0) ? NaN : v;
}

// std::nearbyint under the default rounding, for |x| < 2^52, without a call:
// adding 2^52 leaves no fraction bits, so the sum is rounded to an integer,
// halves to even, and taking 2^52 off again is exact.
double RoundToEven(double x)
{
    return std::copysign((std::fabs(x) + 0x1p52) - 0x1p52, x);
}

double CutFinitePrice(float value)
{
    // Below 128 a float's rounding interval is narrower than 0.00001, so it
    // holds at most one number of 5 decimals: when the nearest one reads
    // back as this float it is the cut shortest form; when none does, the
    // shortest form and the float's exact value cut to the same digits.
    const double d = value;
    if (std::fabs(d) < 128) {
        const double scaled = d * 100000.0;
        const double nearest = RoundToEven(scaled);
        if (float(nearest / 100000.0) == value)
            return nearest / 100000.0;
        return std::trunc(scaled) / 100000.0;
    }
    // From 128 on a float's rounding interval is wider than 0.00001, so the
    // shortest form has at most 5 decimals and the cut leaves it whole: it
    // is the number of the fewest decimals that reads back as this float,
    // the nearest one of them (d x 10^k is exact, and so is its rounding).
    // Below 2^24 it keeps every digit of the whole part; above, the shortest
    // form may end in zeros in place of them, which the text route gives.
    static constexpr double Scale[] = {1, 10, 100, 1000, 10000, 100000};
    if (std::fabs(d) >= 0x1p24)
        return CutShortestForm(value);
    for (const double scale : Scale) {
        const double shortest = RoundToEven(d * scale) / scale;
        if (float(shortest) == value)
            return shortest;
    }
    return CutShortestForm(value);
}

} // namespace

// Prices repeat from tick to tick (the previous close, the day's high and low
// nearly always, the last price and the quotes often), so each thread keeps
// the latest cuts in a small table: a slot per hash of the float's bits. A
// zeroed slot holds +0, whose cut is 0.
double CutSinglePrice(float value)
{
    if (!std::isfinite(value))
        return NaN;
    struct TSlot {
        uint32_t Bits;
        double Cut;
    };
    thread_local TSlot recent[1024];
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    TSlot& slot = recent[(bits * 2654435761u) >> 22];
    if (slot.Bits != bits)
        slot = {bits, CutFinitePrice(value)};
    return slot.Cut;
}

double CutShortestForm(float value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return CutText(buf, res.ptr);
}

double CutReal48Price(double value)
{
    if (!std::isfinite(value))
        return NaN;
    // A 6-byte real holds a little under 12 significant digits; its shortest
    // decimal form at that precision is what the server meant.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 11);
    double rounded = value;
    std::from_chars(buf, res.ptr, rounded);
    res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    return CutText(buf, res.ptr);
}

TDateTime TimeOfDayToDateTime(uint32_t msecs, TDateTime nowUtc)
{
    TDateTime v = std::floor(nowUtc) + double(msecs) / double(MSecsPerDay);
    if (v - nowUtc > 0.5)
        v -= 1;
    return v;
}

void TTickReader::Decode(TWireReader& r, uint8_t header, TDateTime nowUtc)
{
    const bool compact = header & kvt::RecordCompact;
    const bool real48 = compact && (header & kvt::RecordReal48);
    const bool fullTime = !compact || (header & kvt::RecordFullTime);
    FMask = r.U16() & 0x3FFF;
    for (double& v : FValues)
        v = NaN;
    // The fields present, in order.
    for (unsigned left = FMask; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        double v;
        if (i == kvt::tfDateTime) {
            // A time of day past midnight would land days ahead; a date
            // that is no day of the calendar (NaN, infinite, 0 and before,
            // past 9999) dates nothing. Either leaves the tick undated.
            if (fullTime) {
                v = r.Double();
            } else {
                const uint32_t msecs = r.U32();
                v = msecs < uint32_t(MSecsPerDay) ? TimeOfDayToDateTime(msecs, nowUtc) : NaN;
            }
            if (!(v > 0) || !IsValidDateTime(v))
                v = NaN;
        } else if (!compact) {
            v = r.Double();
            if (!(v > 0))
                v = NaN;
        } else if (kvt::IsPriceField(i)) {
            v = real48 ? CutReal48Price(r.Real48()) : CutSinglePrice(r.Single());
            if (!(v > 0))
                v = NaN;
        } else {
            v = double(r.CompactCount());
        }
        if (std::isnan(v))
            FMask &= uint16_t(~(1u << i));
        FValues[i] = v;
    }
}

void TMarketBookReader::DecodePlain(TWireReader& r)
{
    Side = r.U8();
    Position = r.I32();
    Count = PlainOrNaN(r.Double());
    Volume = PlainOrNaN(r.Double());
    Price = PlainOrNaN(r.Double());
}

void TMarketBookReader::DecodeCompact(TWireReader& r, bool real48)
{
    const uint8_t b = r.U8();
    Side = (b & 0x80) ? kvt::BookBid : kvt::BookAsk;
    Position = b & 0x0F;
    if (b & 0x20) {
        Count = r.U16();
    } else {
        const uint8_t c = r.U8();
        Count = (c == 0 || c == 255) ? NaN : c;
    }
    const double vol = double(r.CompactCount());
    Volume = (vol == 2147483647.0 || vol <= 0.000001) ? NaN : vol;
    const double price = real48 ? CutReal48Price(r.Real48()) : CutSinglePrice(r.Single());
    Price = (price <= 0.000001 || std::isnan(price)) ? NaN : price;
}

void TMarketBookReader::LoadFullBookLevel(const uint8_t* book, uint8_t side, int level)
{
    const uint8_t* p = book + (side == kvt::BookAsk ? 240 : 0) + level * 24;
    double v[3];
    std::memcpy(v, p, sizeof v);
    Side = side;
    Position = level;
    Count = PlainOrNaN(v[0]);
    Volume = PlainOrNaN(v[1]);
    Price = PlainOrNaN(v[2]);
}

bool TMarketBookReader::FullBookLevelFilled(const uint8_t* book, uint8_t side, int level)
{
    const uint8_t* p = book + (side == kvt::BookAsk ? 240 : 0) + level * 24;
    double volume, price;
    std::memcpy(&volume, p + 8, 8);
    std::memcpy(&price, p + 16, 8);
    return price > 0 || volume > 0;
}
