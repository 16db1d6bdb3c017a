#pragma once
// The bars of one history request, shared by every chart data source that
// shows the same provider, symbol, periodicity and interval. A buffer lives
// while a handle (TChartDataBufferHandle) holds it and is found again in the
// process-wide buffer list; the last handle to go frees it.
//
// Each buffer has one lock, taken by whoever reads or writes its bars (the
// feed threads appending, the GUI thread enumerating). Ticks are applied by
// the buffer itself: every data source attached to a buffer receives the
// same tick from its feed, and only the first attached source that follows
// ticks applies it, so a tick lands once however many charts show it.
#include "chart/ChartTypes.h"
#include "chart/SymbolDataList.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TChartDataBuffer;

// A counted reference to a shared buffer. Copies hold the buffer too; the
// last one to go takes it out of the buffer list and frees it, under the
// list's lock, so that Find never hands out a buffer being freed.
class TChartDataBufferHandle {
public:
    TChartDataBufferHandle() = default;
    TChartDataBufferHandle(std::nullptr_t) {}
    TChartDataBufferHandle(const TChartDataBufferHandle& Other);
    TChartDataBufferHandle(TChartDataBufferHandle&& Other) noexcept : FBuffer(Other.FBuffer)
    {
        Other.FBuffer = nullptr;
    }
    TChartDataBufferHandle& operator=(TChartDataBufferHandle Other) noexcept
    {
        std::swap(FBuffer, Other.FBuffer);
        return *this;
    }
    ~TChartDataBufferHandle() { Reset(); }

    // Lets go of the buffer; true when that freed it.
    bool Reset();

    TChartDataBuffer* Get() const { return FBuffer; }
    TChartDataBuffer* operator->() const { return FBuffer; }
    TChartDataBuffer& operator*() const { return *FBuffer; }
    explicit operator bool() const { return FBuffer != nullptr; }
    friend bool operator==(const TChartDataBufferHandle& A, const TChartDataBufferHandle& B)
    {
        return A.FBuffer == B.FBuffer;
    }

private:
    friend class TChartDataBuffer;
    // Takes over a reference already counted.
    explicit TChartDataBufferHandle(TChartDataBuffer* Counted) : FBuffer(Counted) {}

    TChartDataBuffer* FBuffer = nullptr;
};

class TChartDataBuffer : public TSymbolDataList {
public:
    // The request key.
    struct TKey {
        std::string Provider;
        std::string Symbol;
        TDateTime FirstDate = 0;
        TDateTime LastDate = 0;
        TChartPeriodicity Periodicity = cpDaily;
        int Interval = 0;
    };

    // A new buffer in the buffer list, held by the handle returned.
    static TChartDataBufferHandle Create(const TKey& Key);

    std::recursive_mutex& Lock() { return FLock; }

    // The key's fields other than LastDate never change.
    TKey Key() const;
    void SetLastDate(TDateTime Value);

    // Ticks dated after this were not part of the history; set to the last
    // history bar's date when a load ends.
    TDateTime TickThreshold = 0;

    // The handles that hold the buffer.
    int RefCount() const;

    // Data sources whose bars this is. The first that follows ticks applies
    // them; Changed is called on every attached source after a tick changed
    // the bars (under the buffer lock), with the first changed date (-1 for
    // the first bar of an empty buffer) and, when the tick added a bar after
    // others, the date of the bar before it (NaN otherwise).
    using TChangedProc = std::function<void(TDateTime FromDate, TDateTime Previous)>;
    void Attach(const void* Source, TChangedProc Changed);
    void Detach(const void* Source);
    void SetLive(const void* Source, bool Live);
    // True when Source is the one that applies ticks.
    bool IsTickApplier(const void* Source) const;
    // A live source keeps the buffer's last date current.
    bool IsLive() const;

    // Applies one trade to the bars as Source's tick: a new bar at BarDate
    // when the buffer is empty or BarDate starts a later period (for ticks,
    // every trade: in its place among the last ones when it is a little
    // late, after those of its own time), else the last bar follows the price. TotalVolume (not NaN) replaces the bar's
    // volume, else TradeVolume is added. Does nothing unless Source is the
    // tick applier. Returns true when it applied the tick.
    bool ApplyTick(const void* Source, TDateTime BarDate, double Price, double TradeVolume, double TotalVolume);

    // The first buffer with this provider, symbol and periodicity (and
    // interval for intraday), whose first date is not after the requested
    // one (not compared for ticks) and whose last date reaches the requested
    // one or that ticks keep live. Empty when none.
    static TChartDataBufferHandle Find(const TKey& Key);
    // Buffers alive in the process.
    static int BufferCount();

    // A tick buffer's trades have dates of their own, strictly rising, so
    // that each trade keeps one slot of a tick chart however it is read: a
    // trade of the same time as others (a feed stamps to the millisecond)
    // is dated TickSpacing after the one before it.
    static constexpr double TickSpacing = 1e-6 / 86400; // a microsecond
    // A tick buffer keeps the newest MaxTicks trades: once it holds an
    // eighth more, the oldest go at once and the charts read it again whole,
    // so a flood of trades costs bounded memory and a rebuild now and then.
    static constexpr int MaxTicks = 200000;
    // Gives the bars from index From on dates of their own, in their order
    // (a tick buffer after a load).
    void SpreadTickDates(int From = 1);

    // Every trade the feeds delivered in this session, per provider and
    // symbol (the newest MaxSessionTrades of each): a chart that loads its
    // history later goes on with those after the history's last bar, so no
    // trade it was shown before is lost by a reload.
    struct TTrade {
        TDateTime Date; // GMT
        double Price;
        double Volume;
    };
    static constexpr size_t MaxSessionTrades = 200000;
    // The same trade handed to several charts is kept once.
    static void RecordTrade(const std::string& Provider, const std::string& Symbol, const TTrade& Trade);
    // The trades dated after After, oldest first.
    static std::vector<TTrade> TradesAfter(const std::string& Provider, const std::string& Symbol, TDateTime After);
    // Drops every recorded trade: the sessions ended.
    static void ForgetTrades();

private:
    friend class TChartDataBufferHandle;
    // Enters the buffer list with one reference, the creator's.
    explicit TChartDataBuffer(const TKey& Key);
    ~TChartDataBuffer() override;
    // The date of its own a trade at Date takes among the bars.
    TDateTime OwnTickDate(TDateTime Date) const;

    struct TAttached {
        const void* Source;
        TChangedProc Changed;
        bool Live;
    };
    mutable std::recursive_mutex FLock;
    std::atomic<int> FLiveCount{0};
    TKey FKey;
    int FRefCount = 1; // under the list's lock
    std::vector<TAttached> FAttached;
};
