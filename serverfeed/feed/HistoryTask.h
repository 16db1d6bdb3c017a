#pragma once
// A history request of the online feed waiting for the data server's answer,
// and the conversions between the host's history records and the client's.
//
// Periodicity codes (as the client and the server use them): minutes per bar
// for intraday bars, 65535 for ticks, 1440 daily, 10080 weekly, 44640
// monthly, 32768 + n for bars of n days.
#include "feedkit/DataFeedTasks.h"
#include "feedkit/HistoryRecord.h"
#include "serverfeed/client/KvtHistory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The feed's request kind of a history task.
constexpr uint8_t tkHistory = 1;

// The code of IDataFeed::RequestHistory: any periodicity but intraday asks
// for daily bars; intraday interval 0 asks for ticks.
uint16_t HistoryPeriodCode(const THistoryParams& params);
// The code of IDataFeed2::RequestHistoryPartially: longer periodicities
// carry their number of days (2 and more) with bit 15 set.
uint16_t PartialHistoryPeriodCode(const THistoryParams& params);
// The host's periodicity of a code: 0 ticks and intraday, 2 weekly, 3
// monthly, 1 any other code of 1440 or more.
uint8_t HistoryKindOf(uint16_t code);
// The server request for params: the last Count bars (with the sessions
// byte) or the date range.
THistoryRequestParams MakeTaskRequest(const std::string& ident, uint16_t code, const THistoryParams& params);

// The length of one bar of a periodicity code, in days (0 for ticks).
double BarLength(uint16_t code);

// The times of the bars a task handed out in blocks of one answer, to keep
// copies out of its later blocks: the span of each block (the blocks of a
// sound answer never overlap, so a bar strictly inside a span is a copy) and
// the bars out at the first and the last time of each, where two blocks may
// meet.
class TBlockSpans {
public:
    // Of bars ordered by time and thinned, keeps those that are no copy of a
    // bar already out, and no more than perStamp of one time, and notes them
    // as out. Returns how many it left out.
    size_t Admit(std::vector<THistoryBar>& bars, size_t perStamp);

private:
    bool Inside(double t) const;
    std::map<double, double> FSpans;                   // first time -> last time, disjoint
    std::map<double, std::vector<THistoryBar>> FEdges; // bars out at a span's first or last time
};

// Bars of an answer the feed left out, told once the answer is complete.
struct THistoryCuts {
    size_t Outside = 0; // beyond the range asked for
    size_t Copies = 0;  // equal to a bar already in the answer
    size_t Crowded = 0; // past the bars one time stamp holds
    size_t Total() const { return Outside + Copies + Crowded; }
};

// One request of one listener; the request id is the client's. With Blocks
// (a request through IDataFeed2) a listener that takes blocks gets each part
// as it arrives; every other listener gets the whole answer at the end.
class THistoryTask : public TTask {
public:
    // Where the answer comes from: the server alone; the cache once the
    // server's update of it is in; the server, with the cached bars outside
    // its answer added; the server, then the cache is filled with its bars.
    enum TSource : uint8_t { hsServer, hsCache, hsServerMerged, hsServerFill };

    THistoryTask(const std::string& ident, uint16_t code, double from, double to, bool blocks);
    uint16_t Code() const { return static_cast<uint16_t>(Param); }
    const double From, To;
    const bool Blocks;
    // The rest is guarded by the feed's history lock.
    int32_t RequestId = 0;
    bool Completed = false;
    TSource Source = hsServer;
    // The request as the host made it, and as the server is asked for it.
    THistoryParams Params{};
    THistoryRequestParams Request{};
    // Bars of this answer handed out in blocks so far, and their times.
    size_t BlockBars = 0;
    TBlockSpans BlockSpans;
    THistoryCuts Cuts;
    // The answer started over after a reconnection once blocks of the cut
    // one were out: block listeners hear BeginHistory (forget those blocks)
    // before anything of the new answer.
    bool StartedOver = false;
    // The answer's parts for listeners that take the bars only at the end,
    // in arrival order.
    std::vector<std::vector<THistoryBar>> Parts;

    // Every bar of Parts, oldest first: the parts ordered by their first
    // bar, each keeping its own order (the server may send the newest part
    // first). Clears Parts.
    std::vector<THistoryBar> TakeBars();
};

// The task whose request id is id, or none.
std::shared_ptr<THistoryTask> FindHistoryTask(const std::vector<std::shared_ptr<THistoryTask>>& tasks, int32_t id);
