#pragma once
// History in the data-server client: the in-memory bar and its container,
// the parameter blocks of the history requests, the packed column form of
// the server's history replies and the 44-byte stored history record.
#include "platform/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One bar; every field is zero when the bar is made.
struct THistoryBar {
    double DateTime = 0;
    double Open = 0;
    double Close = 0; // the trade price of a tick
    double High = 0;
    double Low = 0;
    int64_t Volume = 0;
    int64_t OpenInterest = 0;
};

class THistory {
public:
    int32_t Periodicity = 0; // set by the owner
    // Bars a block announced at its one time stamp past what a stamp holds,
    // left unread (since the last Clear).
    size_t Crowded = 0;

    // A new zero-filled bar at the end; the reference lasts until the next Add.
    THistoryBar& Add();
    void Append(const THistoryBar& bar) { FBars.push_back(bar); }
    void Clear()
    {
        FBars.clear();
        Crowded = 0;
    }
    int Count() const { return int(FBars.size()); }
    THistoryBar& Items(int index) { return FBars[size_t(index)]; }
    const THistoryBar& Items(int index) const { return FBars[size_t(index)]; }
    void Reserve(size_t n) { FBars.reserve(n); }
    // By DateTime ascending; bars of the same time keep their order.
    void Sort();
    // Open, Close, High and Low to 6 decimals, ties to even.
    void RoundPrices();
    const std::vector<THistoryBar>& Bars() const { return FBars; }

private:
    std::vector<THistoryBar> FBars;
};

// Periodicity codes of the history requests.
namespace kvt {
constexpr uint16_t PeriodTicks = 65535;
constexpr uint16_t PeriodDaily = 1440;
constexpr uint16_t PeriodDailyMultiple = 32768; // | n: bars of n days (n >= 2)
// The distinct bars one time stamp holds in a history: a tick history up to
// this many trades in one millisecond, a series of bars one bar for each
// period. A block whose bars all share one stamp is read no further; past
// this many, an answer's further bars of one stamp are left out (and said
// so), as they would push the real bars out of it.
constexpr size_t MaxTicksPerStamp = 1000;
constexpr size_t MaxBarsPerStamp(bool ticks)
{
    return ticks ? MaxTicksPerStamp : 1;
}
} // namespace kvt

// Whether two bars are one: equal in every field.
bool SameBar(const THistoryBar& a, const THistoryBar& b);

// What ThinBars left out.
struct TThinned {
    size_t Copies = 0;  // bars equal in every field to one kept
    size_t Crowded = 0; // bars of a time stamp that already held `most`
};
// Of bars ordered by time, leaves out every copy of a bar kept before it and,
// past `most` bars of one time stamp, the rest of that stamp.
TThinned ThinBars(std::vector<THistoryBar>& bars, size_t most);

#pragma pack(push, 1)
// Parameter block (and body) of the history requests 12/43 and 45.
struct THistoryRequestParams {
    int32_t Id;
    uint16_t Periodicity;
    double From;   // a date-time, or minus the number of bars wanted
    uint8_t To[8]; // the To date-time, or the 32-bit sessions value and four zeros
    uint8_t Zero;
    uint8_t SymbolLength;
    char Symbol[15];
};
// Parameter block (and body) of the update-history request 106.
struct TUpdateHistoryParams {
    int32_t Id;
    uint32_t Since;       // minute stamp
    uint16_t Periodicity; // 0 for the market definitions
    uint8_t Zero;
    uint8_t SymbolLength;
    char Symbol[15];
};
#pragma pack(pop)
static_assert(sizeof(THistoryRequestParams) == 39 && offsetof(THistoryRequestParams, From) == 6 &&
                  offsetof(THistoryRequestParams, To) == 14 && offsetof(THistoryRequestParams, SymbolLength) == 23,
              "history request body is 39 bytes");
static_assert(sizeof(TUpdateHistoryParams) == 27 && offsetof(TUpdateHistoryParams, Periodicity) == 8 &&
                  offsetof(TUpdateHistoryParams, SymbolLength) == 11,
              "update-history body is 27 bytes");

// The bars of symbol between two date-times.
THistoryRequestParams MakeHistoryRangeParams(const std::string& symbol, uint16_t periodicity, double from, double to);
// The last count bars of symbol; sessions 0 all, 1 the first, 2 the second.
THistoryRequestParams MakeHistoryCountParams(const std::string& symbol, uint16_t periodicity, int32_t count,
                                             int32_t sessions = 0);
TUpdateHistoryParams MakeUpdateHistoryParams(const std::string& symbol, uint16_t periodicity, uint32_t since);
// Whether the block asks for a count (From < 0), and the count and sessions.
bool HistoryCountForm(const THistoryRequestParams& p, int32_t& count, int32_t& sessions);
double HistoryTo(const THistoryRequestParams& p);
// Copies at most 15 characters into a string[15].
void SetShortString(uint8_t& length, char (&text)[15], const std::string& value);
std::string ShortString(uint8_t length, const char (&text)[15]);

// A bar that is history: dated after 1899-12-30 (0 is no date) within the
// calendar, and prices that are numbers or missing (NaN), never infinite.
// Other bars of the server are dropped where they are decoded or read from
// the cache, so no listener, chart, cache or API client gets them.
bool IsHistoryBar(const THistoryBar& bar);

// Decodes one packed history block into history (appending); bars that are
// no history (see IsHistoryBar, and a time of day past the day's end) are left out. Every column is
// checked against the bytes present before the first bar is made, so a bad
// block adds nothing and raises EKvtDecodeError.
void DecodePackedHistory(const uint8_t* data, size_t size, THistory& history);

// The 44-byte stored history record.
constexpr int HistoryRecordSize = 44;
constexpr uint64_t HistoryTickFlag = uint64_t(1) << 55;
void DecodeHistoryRecord(const uint8_t* record, THistoryBar& bar);
