/*
 * Shares bar buffers between charts through a counted, process-wide list, and turns trades into
 * bars. Create and Find give out handles, and Reset takes a buffer off the list with its last one.
 * A trade goes through ApplyTick, which changes the bars and then tells the attached sources.
 * ApplyTick takes the list's lock while it holds the buffer's, so code that holds the list's lock
 * must not wait for a buffer's lock. Recorded session trades stand apart, under a lock of their
 * own.
 */
#include "chartdata/ChartDataBuffer.h"

#include "chartdata/ChartBars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace {

// The buffer list; its lock guards the list, every key and every count.
std::mutex& ListLock()
{
    // Built on first use, so a buffer created during static initialisation finds it ready.
    static std::mutex Lock;
    return Lock;
}

std::vector<TChartDataBuffer*>& List()
{
    static std::vector<TChartDataBuffer*> Buffers;
    return Buffers;
}

bool SameText(const std::string& A, const std::string& B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
        // The cast matters: tolower is undefined for the negative values a plain char can hold.
        return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
    });
}

struct TSessionTrades {
    std::mutex Lock;
    std::map<std::string, std::deque<TChartDataBuffer::TTrade>> Trades; // by upper-case provider|symbol
};

TSessionTrades& SessionTrades()
{
    // A static object would be destroyed at exit, when another thread might still record a trade.
    static TSessionTrades* Trades = new TSessionTrades; // lives until the program ends
    return *Trades;
}

std::string TradeKey(const std::string& Provider, const std::string& Symbol)
{
    // The separator keeps pairs such as AB with C and A with BC apart.
    std::string Key = Provider + "|" + Symbol;
    for (char& C : Key)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Key;
}

} // namespace

void TChartDataBuffer::RecordTrade(const std::string& Provider, const std::string& Symbol, const TTrade& Trade)
{
    TSessionTrades& S = SessionTrades();
    std::lock_guard<std::mutex> Guard(S.Lock);
    auto& Trades = S.Trades[TradeKey(Provider, Symbol)];
    if (!Trades.empty()) {
        // Compared with the newest trade alone, so the cost does not grow with the list.
        const TTrade& Last = Trades.back();
        if (Last.Date == Trade.Date && Last.Price == Trade.Price && Last.Volume == Trade.Volume)
            return;
    }
    Trades.push_back(Trade);
    if (Trades.size() > MaxSessionTrades)
        Trades.pop_front();
}

std::vector<TChartDataBuffer::TTrade> TChartDataBuffer::TradesAfter(const std::string& Provider,
    const std::string& Symbol, TDateTime After)
{
    TSessionTrades& S = SessionTrades();
    std::lock_guard<std::mutex> Guard(S.Lock);
    // Copied out, so the caller walks the trades without the lock. The whole list is tested
    // because it is in order of arrival, which need not be date order.
    std::vector<TTrade> Out;
    const auto It = S.Trades.find(TradeKey(Provider, Symbol));
    if (It != S.Trades.end())
        for (const TTrade& T : It->second)
            if (T.Date > After)
                Out.push_back(T);
    return Out;
}

void TChartDataBuffer::ForgetTrades()
{
    TSessionTrades& S = SessionTrades();
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.Trades.clear();
}

TChartDataBuffer::TChartDataBuffer(const TKey& Key) : TSymbolDataList(colAll), FKey(Key)
{
    std::lock_guard<std::mutex> Guard(ListLock());
    // From here Find can hand the buffer to other threads; its count already starts at 1 for the
    // creator.
    List().push_back(this);
}

// The last handle took the buffer out of the list.
TChartDataBuffer::~TChartDataBuffer() = default;

TChartDataBufferHandle TChartDataBuffer::Create(const TKey& Key)
{
    return TChartDataBufferHandle(new TChartDataBuffer(Key));
}

TChartDataBufferHandle::TChartDataBufferHandle(const TChartDataBufferHandle& Other) : FBuffer(Other.FBuffer)
{
    if (FBuffer) {
        std::lock_guard<std::mutex> Guard(ListLock());
        ++FBuffer->FRefCount;
    }
}

bool TChartDataBufferHandle::Reset()
{
    // The handle is emptied first, so a second Reset, such as the destructor's, does nothing.
    TChartDataBuffer* Buffer = std::exchange(FBuffer, nullptr);
    if (!Buffer)
        return false;
    {
        std::lock_guard<std::mutex> Guard(ListLock());
        // The count drops and the buffer leaves the list under one lock; between two locks, Find
        // could revive a buffer about to be deleted.
        if (--Buffer->FRefCount > 0)
            return false;
        auto& L = List();
        L.erase(std::remove(L.begin(), L.end(), Buffer), L.end());
    }
    // Deleted after the lock is released; by now Find can no longer reach the buffer.
    delete Buffer;
    return true;
}

TChartDataBuffer::TKey TChartDataBuffer::Key() const
{
    std::lock_guard<std::mutex> Guard(ListLock());
    return FKey;
}

void TChartDataBuffer::SetLastDate(TDateTime Value)
{
    std::lock_guard<std::mutex> Guard(ListLock());
    FKey.LastDate = Value;
}

int TChartDataBuffer::RefCount() const
{
    std::lock_guard<std::mutex> Guard(ListLock());
    return FRefCount;
}

void TChartDataBuffer::Attach(const void* Source, TChangedProc Changed)
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // A source attached twice keeps its first callback.
    for (const auto& A : FAttached)
        if (A.Source == Source)
            return;
    FAttached.push_back({Source, std::move(Changed), false});
}

void TChartDataBuffer::Detach(const void* Source)
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // Takes the source out of the live count before its entry goes; otherwise IsLive would stay
    // true. The lock is recursive, so SetLive can take it again.
    SetLive(Source, false);
    FAttached.erase(std::remove_if(FAttached.begin(), FAttached.end(),
                        [&](const TAttached& A) { return A.Source == Source; }),
        FAttached.end());
}

void TChartDataBuffer::SetLive(const void* Source, bool Live)
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // Only a real change moves the count, so repeated calls with the same value do not add up.
    for (auto& A : FAttached)
        if (A.Source == Source && A.Live != Live) {
            A.Live = Live;
            FLiveCount += Live ? 1 : -1;
        }
}

bool TChartDataBuffer::IsTickApplier(const void* Source) const
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // The first live source in order of attaching wins; when it detaches or stops being live, the
    // next live one takes over.
    for (const auto& A : FAttached)
        if (A.Live)
            return A.Source == Source;
    return false;
}

bool TChartDataBuffer::IsLive() const
{
    // Read without the buffer's lock, because Find calls this under the list's lock.
    return FLiveCount.load() > 0;
}

bool TChartDataBuffer::ApplyTick(const void* Source, TDateTime BarDate, double Price, double TradeVolume,
    double TotalVolume)
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    if (!IsTickApplier(Source))
        return false;
    const TChartPeriodicity P = FKey.Periodicity;
    const int Interval = FKey.Interval;
    const int N = Count();
    // For ticks only the indexes 0 and 1 are compared, so every trade counts as later and gets a
    // bar; other periodicities ignore them and compare the dates.
    const bool Later = N > 0 && ComparePeriods(0, 1, P, Dates[N - 1], BarDate, Interval) < 0;
    TDateTime Previous = std::numeric_limits<double>::quiet_NaN();
    // The bar the tick changed or added.
    int At = N - 1;
    if (P == cpTicks)
        BarDate = OwnTickDate(BarDate);
    if (N == 0 || Later) {
        // A trade a little older than the last (ticks of a busy feed come
        // nearly in order) goes in its place among the last ones.
        At = Add(BarDate, Price, Price, Price, Price, TradeVolume, 0);
        if (At > 0)
            Previous = Dates[At - 1];
    } else {
        const int L = N - 1;
        Close[L] = Price;
        // Nothing compares greater than NaN, so without the first test a missing high would never
        // be filled.
        if (std::isnan(High[L]) || Price > High[L])
            High[L] = Price;
        if (std::isnan(Low[L]) || Price < Low[L])
            Low[L] = Price;
        const double V = std::isnan(Volume[L]) ? 0 : Volume[L];
        // With 500 stored and a trade of 20 the bar gets 520, but a TotalVolume of 530 sets 530.
        Volume[L] = std::isnan(TotalVolume) ? V + TradeVolume : TotalVolume;
    }
    SetLastDate(BarDate);
    bool Trimmed = false;
    // Trimming starts at 225001 trades and drops the oldest 25001, so the cost of packing is
    // spread over many ticks.
    if (P == cpTicks && Count() > MaxTicks + MaxTicks / 8) {
        for (int I = 0, Drop = Count() - MaxTicks; I < Drop; ++I)
            MarkDeleted(I);
        // Packing moves the bars, so At no longer marks the trade's bar; Trimmed makes the code
        // below report -1 without using it.
        Pack();
        Trimmed = true;
    }
    // The first bar of an empty buffer changes everything a chart shows, as
    // does dropping the oldest.
    const TDateTime From = N == 0 || Trimmed ? -1 : RoundBarDate(P, Interval, Dates[At]);
    // The callbacks run while this list is walked, and the recursive lock does not stop their own
    // thread, so they must not attach or detach sources.
    for (const auto& A : FAttached)
        if (A.Changed)
            A.Changed(From, Previous);
    return true;
}

TDateTime TChartDataBuffer::OwnTickDate(TDateTime Date) const
{
    // After every trade not later than Date, then past the trades of its
    // own time that were moved on before it.
    const int N = Count();
    // Needs rising dates. With trades at T and T + 1 microsecond, another at T lands after the
    // first, moves to T + 1, meets the second there and ends at T + 2.
    int At = static_cast<int>(std::upper_bound(Dates.begin(), Dates.begin() + N, Date) - Dates.begin());
    if (At > 0 && Dates[At - 1] >= Date)
        Date = Dates[At - 1] + TickSpacing;
    for (; At < N && Dates[At] <= Date; ++At)
        Date = Dates[At] + TickSpacing;
    return Date;
}

void TChartDataBuffer::SpreadTickDates(int From)
{
    // Bar 0 has none before it and keeps its date. Each bar is compared with the one already
    // moved, so T, T, T becomes T, T + 1, T + 2 microseconds.
    for (int I = std::max(From, 1); I < Count(); ++I)
        if (Dates[I] <= Dates[I - 1])
            Dates[I] = Dates[I - 1] + TickSpacing;
}

TChartDataBufferHandle TChartDataBuffer::Find(const TKey& Key)
{
    std::lock_guard<std::mutex> Guard(ListLock());
    // Counts the reference by hand because the list's lock is already held; copying a handle would
    // lock the same mutex again and hang.
    const auto Held = [](TChartDataBuffer* B) {
        ++B->FRefCount;
        return TChartDataBufferHandle(B);
    };
    for (TChartDataBuffer* B : List()) {
        const TKey& K = B->FKey;
        if (!SameText(K.Provider, Key.Provider) || !SameText(K.Symbol, Key.Symbol) ||
            K.Periodicity != Key.Periodicity)
            continue;
        if (Key.Periodicity == cpIntraday && K.Interval != Key.Interval)
            continue;
        if (Key.Periodicity == cpTicks)
            return Held(B);
        // A live buffer may end before the requested last date, but it must still start early
        // enough.
        if (K.FirstDate <= Key.FirstDate && (K.LastDate >= Key.LastDate || B->IsLive()))
            return Held(B);
    }
    return nullptr;
}

int TChartDataBuffer::BufferCount()
{
    std::lock_guard<std::mutex> Guard(ListLock());
    return static_cast<int>(List().size());
}
