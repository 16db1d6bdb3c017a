#pragma once
// Decoders of the listener records the server pushes: ticks (plain and
// compact), single market-book levels (plain and compact) and full books.
// They decode into readers the caller keeps on its stack, so a record costs
// no heap allocation.
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/WireReader.h"

#include "platform/DateTime.h"

#include <cstdint>

// A decoded tick: the presence mask and the 14 field values (NaN = absent).
class TTickReader {
public:
    uint16_t Mask() const { return FMask; }
    bool Has(int field) const { return (FMask >> field) & 1; }
    double Value(int field) const { return FValues[field]; }

    // Decodes the tick body that follows the record header byte. nowUtc dates
    // a compact time of day. A date that is no day of the calendar, or a time
    // of day past its end, leaves the tick without one (mask bit 0 clear).
    // Raises EKvtDecodeError on short data.
    void Decode(TWireReader& r, uint8_t header, TDateTime nowUtc);

private:
    uint16_t FMask = 0;
    double FValues[kvt::TickFieldCount];
};

// One market-book level.
class TMarketBookReader {
public:
    uint8_t Side = 0;     // kvt::BookBid or kvt::BookAsk
    int32_t Position = 0; // level index
    double Count = 0;     // number of orders; NaN = none
    double Volume = 0;
    double Price = 0;

    // A plain 29-byte level: side, position, count, volume, price; -1 and 0
    // become NaN.
    void DecodePlain(TWireReader& r);
    // A compact level; real48 selects 6-byte prices.
    void DecodeCompact(TWireReader& r, bool real48);
    // Level i of a side from a 480-byte full book (24 bytes per level).
    void LoadFullBookLevel(const uint8_t* book, uint8_t side, int level);
    // Whether a full-book level carries a positive price or volume.
    static bool FullBookLevelFilled(const uint8_t* book, uint8_t side, int level);
};

// Compact prices are cut, not rounded, to 5 decimals in their shortest
// decimal form, so 0.29 stays 0.29 and 12.3456789 gives 12.34567.
double CutSinglePrice(float value);
// The same through the text of the shortest decimal form (any size).
double CutShortestForm(float value);
double CutReal48Price(double value);

// The date of a compact time of day: today (UTC) plus the milliseconds,
// a day earlier when that lies more than half a day ahead of nowUtc.
TDateTime TimeOfDayToDateTime(uint32_t msecs, TDateTime nowUtc);
