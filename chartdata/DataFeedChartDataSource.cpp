#include "chartdata/DataFeedChartDataSource.h"

#include "base/VdfTypes.h"
#include "base/threads/HandOverQueue.h"
#include "base/threads/XvSynchro.h"
#include "base/XvTimeZone.h"
#include "chart/MainChart.h"
#include "chartdata/ChartBars.h"
#include "chartdata/ChartDataBuffer.h"
#include "core/host/FeedRegistry.h"
#include "platform/Guid.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

std::function<IDataFeed*()> TDataFeedChartDataSource::FallbackFeed;
std::function<void(const std::string&)> TDataFeedChartDataSource::Journal;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// How often the chart takes what its feed brought: as often as a person can
// follow a chart move, and no more, so that a feed at socket speed costs the
// GUI thread one re-read of the changed bars a round, not one a trade.
constexpr int NoticeMs = 100;

enum TNoticeKind : uint8_t { nkDataLoaded, nkDataLoading, nkInfoChanged, nkNewTick, nkNewPeriod };

struct TNotice {
    TNoticeKind Kind = nkNewTick;
    TDateTime FromDate = -1; // nkDataLoaded: display zone, -1 for all
};

// Data-loaded, new-tick and new-period notices merge with one of their kind
// that waits behind the last notice of another kind, so a fast feed cannot
// grow the queue: the chart reads the current bars when the notice arrives.
std::string NoticeKey(const TNotice& N)
{
    switch (N.Kind) {
    case nkDataLoaded: return "L";
    case nkNewTick: return "T";
    case nkNewPeriod: return "P";
    default: return {};
    }
}

void MergeNotice(TNotice& Waiting, const TNotice& Later)
{
    if (Later.Kind == nkDataLoaded &&
        (Later.FromDate < 0 || (Waiting.FromDate >= 0 && Later.FromDate < Waiting.FromDate)))
        Waiting.FromDate = Later.FromDate < 0 ? -1 : Later.FromDate;
}

struct TPendingTick {
    TDateTime Date;
    double Price;
    double TradeVolume;
};

bool SameText(const std::string& A, const char* B)
{
    return B && ::strcasecmp(A.c_str(), B) == 0;
}

std::string FixedText(const char* Field, size_t Size)
{
    return std::string(Field, ::strnlen(Field, Size));
}

bool IsValue(double V) { return !std::isnan(V) && V != 0; }

uint8_t FeedCode(TChartPeriodicity P)
{
    switch (P) {
    case cpYearly: return hpYearly;
    case cpQuarterly: return hpQuarterly;
    case cpMonthly: return hpMonthly;
    case cpWeekly: return hpWeekly;
    case cpDaily: return hpDaily;
    default: return hpIntraday;
    }
}

TChartPeriodicity ChartPeriodicity(uint8_t Code)
{
    static const TChartPeriodicity Table[] = {cpIntraday, cpDaily, cpWeekly, cpMonthly, cpQuarterly, cpYearly};
    return Code < 6 ? Table[Code] : cpDaily;
}

} // namespace

struct TDataFeedChartDataSource::TPrivate {
    TDataFeedChartDataSource* Q;

    TCriticalSectionEx Lock; // the data lock (re-entrant): everything below up to the notices
    IDataFeed* Feed = nullptr;
    std::string Provider;
    std::string Symbol;
    TDataFeedDescription FeedDescription{};
    TSymbolInfo SymbolInfo{};
    bool InfoReceived = false;
    bool InfoFound = false; // the feed answered the symbol information
    bool SymbolKnown = false;
    // The feed serves live data and says it is not connected: nothing comes
    // until it is again.
    bool Offline = false;
    // What the chart asked for that the feed keeps none of ("" when it has).
    std::string Missing;
    uint8_t DataState = 2;
    TChartDataBufferHandle Bars;
    TChartDataBufferHandle LoadingBars; // may be Bars
    std::vector<TPendingTick> PendingTicks;
    bool Live = false;
    bool HistoryPending = false; // a history request of this source is answered
    // The bars were just loaded: the session's trades after them follow.
    bool Replay = false;
    double Low = 0, High = 0, Open = 0, Volume = 0, PreviousClose = 0, Last = 0;
    // The request's dates as the feed and the buffers take them (GMT for
    // ticks and minutes), and as the chart gave them: handed back unchanged
    // while the display zone stays, so asking again asks for the same dates.
    TDateTime FirstDate = 0;
    TDateTime DataLastDate = 0;
    TDateTime ShownFirstDate = 0;
    TDateTime ShownLastDate = 0;
    TChartPeriodicity Periodicity = cpDaily;
    int Interval = 0;      // the chart's
    // Periodicity and Interval for the ticks that other sources of the
    // buffer apply: periodicity in the high half.
    std::atomic<int64_t> ChartPeriod{0};
    int StoreInterval = 0; // the buffer's: the symbol's own when finer
    bool RealTime = false;
    // Read without the data lock by other sources' tick notices and by
    // painting (which never waits on a feed thread): written under it.
    std::atomic<int> TimeZone{-1};
    std::atomic<int> ExchangeZone{0}; // SymbolInfo.TimeZone
    TChartSessions Sessions = csBoth;
    TChartSessions RequestedSessions = csBoth;
    // The exchange's offset from the display zone on the display day
    // OffsetDay (none yet: NaN); NaN when it changes during that day.
    double OffsetDay = NaN;
    double ExchangeOffset = NaN;

    std::unique_ptr<THandOverQueue<TNotice>> Notices; // to the GUI thread, every NoticeMs
    QTimer StatusTimer; // watches the feed's connection

    // The symbol's names as the caption shows them: kept apart under a lock
    // of their own, so that painting never waits for the data lock that a
    // feed thread holds while it works on the bars.
    mutable std::mutex NamesLock;
    std::string NameDescription; // under NamesLock
    std::string NameIdent;       // under NamesLock
    // The feed's dfSinglePrices, read without a lock by painting.
    std::atomic<bool> SinglePrices{false};

    void SetSymbolInfo(const TSymbolInfo& Info)
    {
        SymbolInfo = Info;
        ExchangeZone = Info.TimeZone;
        std::string D = FixedText(Info.Description, sizeof Info.Description);
        std::string I = FixedText(Info.Ident, sizeof Info.Ident);
        std::lock_guard<std::mutex> Guard(NamesLock);
        NameDescription.swap(D);
        NameIdent.swap(I);
    }

    // Ticks or intraday bars that the feed can neither send from its history
    // nor build from live trades (under the data lock).
    std::string MissingData(TChartPeriodicity P, bool RealTimeChart) const
    {
        Lock.AssertHeld();
        if (RealTimeChart || !InfoFound || (FeedDescription.Options & dfTick))
            return {};
        if (P == cpTicks && !SymbolInfo.TickHistory)
            return "The data feed has no ticks of this symbol";
        if (P == cpIntraday && SymbolInfo.HistoryPeriodicity != hpIntraday)
            return "The data feed has no intraday bars of this symbol";
        return {};
    }

    std::string FeedCaption() const
    {
        const std::string Caption = FixedText(FeedDescription.Caption, sizeof FeedDescription.Caption);
        return Caption.empty() ? "data" : Caption;
    }

    // Ticks and minutes are instants, shown in the display zone; daily and
    // longer bars are calendar days, shown as they are.
    static bool Zoned(TChartPeriodicity P) { return P == cpTicks || P == cpIntraday; }
    TDateTime Shown(TChartPeriodicity P, TDateTime D) const
    {
        return Zoned(P) ? ConvertZoneTime(1000, TimeZone, D) : D;
    }
    TDateTime Stored(TChartPeriodicity P, TDateTime D) const
    {
        return Zoned(P) ? ConvertZoneTime(TimeZone, 1000, D) : D;
    }

    TChartDataBuffer::TKey RequestKey() const
    {
        return {Provider, Symbol, FirstDate, DataLastDate, Periodicity, StoreInterval};
    }

    // Whether a callback of Feed for Ident belongs to what the source shows.
    // Feeds answer with the identifier as requested or as their symbol
    // information names it (the local feed: the symbol without its folder).
    bool Current(IDataFeed* F, const char* Ident) const
    {
        return F == Feed && F && (SameText(Symbol, Ident) ||
                                     (SymbolInfo.Ident[0] &&
                                         SameText(FixedText(SymbolInfo.Ident, sizeof SymbolInfo.Ident), Ident)));
    }

    void Post(TNoticeKind Kind, TDateTime FromDate = -1) { Notices->Post({Kind, FromDate}); }

    // FromDate is a date of bars of periodicity P.
    void PostDataLoaded(TChartPeriodicity P, TDateTime FromDate)
    {
        Post(nkDataLoaded, FromDate == -1 ? -1 : Shown(P, FromDate));
    }

    void ClearNotices()
    {
        Notices->Clear();
    }

    // Shows Buffer (under the data lock): the old bars are let go and the
    // new ones followed for ticks.
    void SetBars(TChartDataBufferHandle Buffer)
    {
        Lock.AssertHeld();
        if (Bars == Buffer)
            return;
        if (Bars)
            Bars->Detach(Q);
        Bars = std::move(Buffer);
        if (!Bars)
            return;
        const TChartPeriodicity P = Bars->Key().Periodicity;
        Bars->Attach(Q, [this, P](TDateTime FromDate, TDateTime Previous) {
            PostDataLoaded(P, FromDate);
            Post(StartsPeriod(Previous, FromDate) ? nkNewPeriod : nkNewTick);
        });
        Bars->SetLive(Q, Live);
    }

    // Whether a bar appended at Date after one at Previous starts a bar of
    // the chart (the buffer may keep finer bars, or single trades).
    bool StartsPeriod(TDateTime Previous, TDateTime Date) const
    {
        if (std::isnan(Previous))
            return false;
        const int64_t Period = ChartPeriod;
        const auto P = static_cast<TChartPeriodicity>(Period >> 32);
        return ComparePeriods(0, 1, P, Previous, Date, static_cast<int32_t>(Period & 0xFFFFFFFF)) < 0;
    }

    void SetLive(bool Value)
    {
        Live = Value;
        if (Bars)
            Bars->SetLive(Q, Value);
    }

    void DropLoadingBars() { LoadingBars.Reset(); }

    // One trade of the symbol (under the data lock). Before the history is
    // complete it waits in PendingTicks; afterwards the shared buffer
    // applies it, once, whichever of its sources received it.
    bool ApplyTrade(TDateTime Date, double Price, double TradeVolume, double TotalVolume)
    {
        Lock.AssertHeld();
        if (!Live) {
            PendingTicks.push_back({Date, Price, TradeVolume});
            return false;
        }
        const TDateTime D = RoundBarDate(Periodicity, StoreInterval, Date);
        DataLastDate = D;
        ShownLastDate = Shown(Periodicity, D);
        if (!Bars)
            return false;
        const bool Total = Periodicity == cpDaily && SymbolInfo.Category != scIndex && IsValue(TotalVolume);
        // The real-time buffer keeps each trade's own time: it is shared by
        // charts of every interval.
        return Bars->ApplyTick(Q, RealTime ? Date : D, Price, TradeVolume, Total ? TotalVolume : NaN);
    }

    void CompleteHistory()
    {
        {
            std::lock_guard<TCriticalSectionEx> Guard(Lock);
            HistoryPending = false;
            SetLive(true);
            const TDateTime Threshold = Bars ? Bars->TickThreshold : 0;
            // Ticks and minutes end where their history ends: every trade of
            // the session after it follows, also those received before this
            // load. A day's bar may already hold the day's trades: only those
            // received while it loaded follow it.
            if (Replay && Bars && Zoned(Periodicity)) {
                for (const TChartDataBuffer::TTrade& T : TChartDataBuffer::TradesAfter(Provider, Symbol, Threshold))
                    ApplyTrade(T.Date, T.Price, T.Volume, NaN);
            } else {
                for (const TPendingTick& T : PendingTicks)
                    if (T.Date > Threshold)
                        ApplyTrade(T.Date, T.Price, T.TradeVolume, NaN);
            }
            Replay = false;
            PendingTicks.clear();
        }
        Post(nkNewTick);
    }

    double ExchangeOffsetAt(TDateTime Date);
    bool InSession(TDateTime Date);
};

// Daylight saving moves the exchange's offset from the display zone during
// the year, so it is taken per day: one day's bars share it unless it differs
// at the day's two ends.
double TDataFeedChartDataSource::TPrivate::ExchangeOffsetAt(TDateTime Date)
{
    const int Exchange = SymbolInfo.TimeZone < 0 ? 1000 : SymbolInfo.TimeZone;
    const double Day = std::floor(Date);
    if (Day != OffsetDay) {
        OffsetDay = Day;
        const double Start = ConvertZoneTime(TimeZone, Exchange, Day) - Day;
        const double End = ConvertZoneTime(TimeZone, Exchange, Day + 1) - (Day + 1);
        ExchangeOffset = std::abs(Start - End) < 1e-9 ? Start : NaN;
    }
    return std::isnan(ExchangeOffset) ? ConvertZoneTime(TimeZone, Exchange, Date) - Date : ExchangeOffset;
}

bool TDataFeedChartDataSource::TPrivate::InSession(TDateTime Date)
{
    const TSymbolInfo& I = SymbolInfo;
    // A symbol the feed gave no sessions for (no information, or a feed
    // without symbol information) trades whenever it has bars.
    if (I.Session1Days == 0 && I.Session2Days == 0)
        return true;
    const int Dow = DayOfWeek(Date);
    switch (Periodicity) {
    case cpYearly:
    case cpQuarterly:
    case cpMonthly:
    case cpWeekly:
        return true;
    case cpDaily:
        return I.Session1Days & (1 << (Dow - 1));
    default:
        break;
    }
    int S1 = I.Session1Start == 1 ? 0 : I.Session1Start;
    int F1 = SessionEndMinutes(I.Session1End);
    const int S2 = I.Session2Start, F2 = I.Session2End;
    const TDateTime T = Date + ExchangeOffsetAt(Date);
    const double TimeMs = std::round((T - std::floor(T)) * MSecsPerDay);
    const int M = static_cast<int>(std::round(TimeMs / 60000.0));
    const bool Day1 = I.Session1Days & (1 << (Dow - 1));
    const bool Day2 = I.Session2Days & (1 << (Dow - 1));
    if (Periodicity == cpTicks)
        return (InSessionWindow(M, S1, F1) && Day1) || (InSessionWindow(M, S2, F2) && Day2);
    if (Interval > 0 && std::abs(S1 - F1) >= Interval)
        F1 = static_cast<int>(std::round(std::ceil(F1 / double(Interval)) * Interval + Interval));
    return (InSessionWindow(M, S1, F1) && Day1) || (InSessionWindow(M, S2, F2) && S2 != F2 && S2 != 0 && Day2);
}

TDataFeedChartDataSource::TDataFeedChartDataSource(QObject* Owner)
    : TChartDataSource(Owner), d(std::make_unique<TPrivate>())
{
    d->Q = this;
    d->Notices = std::make_unique<THandOverQueue<TNotice>>(NoticeMs, [this](TNotice& N) { Deliver(N.Kind, N.FromDate); });
    d->Notices->SetMerge(NoticeKey, MergeNotice);
    d->StatusTimer.setInterval(1000);
    QObject::connect(&d->StatusTimer, &QTimer::timeout, this, [this] { CheckConnection(); });
    d->StatusTimer.start();
}

TDataFeedChartDataSource::~TDataFeedChartDataSource()
{
    d->Notices->Stop();
    d->StatusTimer.stop();
    IDataFeed* Feed;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        Feed = d->Feed;
        d->Feed = nullptr; // later callbacks are stale
    }
    if (Feed)
        Feed->UnregisterListener(this);
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    d->DropLoadingBars();
    d->SetBars(nullptr);
    d->ClearNotices();
}

HRESULT TDataFeedChartDataSource::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IDataFeedListener::IID) {
        *obj = static_cast<IDataFeedListener*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

// ---- notices

void TDataFeedChartDataSource::DrainNotices()
{
    d->Notices->Drain();
}

void TDataFeedChartDataSource::Deliver(int Kind, TDateTime FromDate)
{
    auto FireChanged = [this] {
        if (OnChanged)
            OnChanged(this);
    };
    switch (Kind) {
    case nkDataLoaded:
        DoDataLoaded(FromDate);
        FireChanged();
        break;
    case nkDataLoading:
        DoDataLoading();
        FireChanged();
        break;
    case nkInfoChanged:
        DoInfoChanged();
        FireChanged();
        break;
    case nkNewTick:
        DoNewTick();
        break;
    case nkNewPeriod:
        DoNewPeriod();
        break;
    }
}

int TDataFeedChartDataSource::QueuedNotices() const
{
    return static_cast<int>(d->Notices->Count());
}

TChartDataBufferHandle TDataFeedChartDataSource::Buffer() const
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    return d->Bars;
}

bool TDataFeedChartDataSource::Live() const
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    return d->Live;
}

// ---- symbol information and quotes

#define HV_LOCKED(expr)                                                                                            \
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);                                                          \
    return expr

TDateTime TDataFeedChartDataSource::GetFirstDate()
{
    HV_LOCKED(d->Shown(d->Periodicity, d->SymbolInfo.HistoryFrom));
}
TDateTime TDataFeedChartDataSource::GetLastDate()
{
    HV_LOCKED(d->Shown(d->Periodicity, d->SymbolInfo.HistoryTo));
}
uint8_t TDataFeedChartDataSource::GetInfoByte1105() { HV_LOCKED(d->SymbolInfo.Reserved1105); }
uint16_t TDataFeedChartDataSource::GetInfoWord1103() { HV_LOCKED(static_cast<uint16_t>(d->SymbolInfo.Reserved1103)); }
double TDataFeedChartDataSource::GetHigh() { HV_LOCKED(d->High); }
double TDataFeedChartDataSource::GetInfoDouble1071() { HV_LOCKED(d->SymbolInfo.Reserved1071); }
double TDataFeedChartDataSource::GetLow() { HV_LOCKED(d->Low); }
double TDataFeedChartDataSource::GetOpen() { HV_LOCKED(d->Open); }
double TDataFeedChartDataSource::GetVolume() { HV_LOCKED(d->Volume); }
double TDataFeedChartDataSource::GetInfoDouble1095() { HV_LOCKED(d->SymbolInfo.Reserved1095); }
std::string TDataFeedChartDataSource::GetDescription()
{
    std::lock_guard<std::mutex> Guard(d->NamesLock);
    return d->NameDescription;
}
TDateTime TDataFeedChartDataSource::GetExpirationDate() { HV_LOCKED(d->SymbolInfo.ExpirationDate); }
double TDataFeedChartDataSource::GetInfoDouble1123() { HV_LOCKED(d->SymbolInfo.Reserved1123); }
bool TDataFeedChartDataSource::GetSymbolFound() { HV_LOCKED(d->SymbolKnown); }
bool TDataFeedChartDataSource::GetQuoteLoaded() { HV_LOCKED(d->Live); }
std::string TDataFeedChartDataSource::GetSymbol() { HV_LOCKED(d->Symbol); }
int TDataFeedChartDataSource::GetDataInterval() { HV_LOCKED(d->Interval); }
double TDataFeedChartDataSource::GetLast() { HV_LOCKED(d->Last); }
double TDataFeedChartDataSource::GetInfoDouble1107() { HV_LOCKED(d->SymbolInfo.Reserved1107); }
TDateTime TDataFeedChartDataSource::GetDataFirstDate() { HV_LOCKED(d->ShownFirstDate); }
TDateTime TDataFeedChartDataSource::GetDataLastDate() { HV_LOCKED(d->ShownLastDate); }
int TDataFeedChartDataSource::GetMinInterval() { HV_LOCKED(d->RealTime ? 0 : d->SymbolInfo.HistoryInterval); }
double TDataFeedChartDataSource::GetMinMovement() { HV_LOCKED(d->SymbolInfo.MinMove); }
TChartPeriodicity TDataFeedChartDataSource::GetMaxPeriodicity()
{
    HV_LOCKED(d->RealTime ? cpIntraday : ChartPeriodicity(d->SymbolInfo.HistoryPeriodicity));
}
bool TDataFeedChartDataSource::GetIsCall() { HV_LOCKED(d->SymbolInfo.OptionType != 0); }
TChartPeriodicity TDataFeedChartDataSource::GetDataPeriodicity() { HV_LOCKED(d->Periodicity); }
double TDataFeedChartDataSource::GetPreviousClose() { HV_LOCKED(d->PreviousClose); }
double TDataFeedChartDataSource::GetPointValue() { HV_LOCKED(d->SymbolInfo.PointValue); }
TPriceScale TDataFeedChartDataSource::GetPriceScale() { HV_LOCKED(static_cast<TPriceScale>(d->SymbolInfo.PriceScale)); }
std::string TDataFeedChartDataSource::GetProvider() { HV_LOCKED(d->Provider); }
bool TDataFeedChartDataSource::GetRealTime() { HV_LOCKED(d->RealTime); }
bool TDataFeedChartDataSource::GetSupportsRealTime() { HV_LOCKED((d->FeedDescription.Options & dfTick) != 0); }
double TDataFeedChartDataSource::GetStrikePrice() { HV_LOCKED(d->SymbolInfo.StrikePrice); }
std::string TDataFeedChartDataSource::GetIdent()
{
    std::lock_guard<std::mutex> Guard(d->NamesLock);
    return d->NameIdent;
}
bool TDataFeedChartDataSource::GetHasTicks() { HV_LOCKED(d->SymbolInfo.TickHistory != 0); }
int TDataFeedChartDataSource::GetExchangeTimeZone() { return d->ExchangeZone; }
int TDataFeedChartDataSource::GetTimeZone() { return d->TimeZone; }
bool TDataFeedChartDataSource::HasSecondSession() { HV_LOCKED(d->SymbolInfo.Session2Start != 0); }
int TDataFeedChartDataSource::GetSecondSessionStart() { HV_LOCKED(d->SymbolInfo.Session2Start); }
TChartSessions TDataFeedChartDataSource::GetSessions() { HV_LOCKED(d->Sessions); }
uint8_t TDataFeedChartDataSource::GetDataState() { HV_LOCKED(d->DataState); }
std::string TDataFeedChartDataSource::GetStateText()
{
    HV_LOCKED(!d->Missing.empty() ? d->Missing : d->Offline ? std::string("No connection to the data feed") : "");
}

#undef HV_LOCKED

bool TDataFeedChartDataSource::GetSinglePrices()
{
    return d->SinglePrices;
}

void TDataFeedChartDataSource::SetTimeZone(int Value)
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    if (Value == d->TimeZone)
        return;
    d->TimeZone = Value;
    d->OffsetDay = NaN;
    d->ShownFirstDate = d->Shown(d->Periodicity, d->FirstDate);
    d->ShownLastDate = d->Shown(d->Periodicity, d->DataLastDate);
    // Every bar moves: the chart rebuilds them all, keeping none of the
    // old zone's.
    if (d->DataState == 1 && d->Bars)
        d->Post(nkDataLoaded, -1);
}

void TDataFeedChartDataSource::SetSessions(TChartSessions Value)
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    d->Sessions = Value;
}

TChartDataHold TDataFeedChartDataSource::HoldData()
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    if (!d->Bars)
        return nullptr;
    return std::make_shared<TChartDataBufferHandle>(d->Bars);
}

// ---- requests

void TDataFeedChartDataSource::SetSymbol(const std::string& Provider, const std::string& Symbol)
{
    IDataFeed* OldFeed = nullptr;
    IDataFeed* Feed;
    bool Changed;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        Changed = Provider != d->Provider || Symbol != d->Symbol;
        if (Changed) {
            if (d->Feed && !d->Symbol.empty())
                OldFeed = d->Feed;
            // Nothing of the old symbol may reach the new one: its bars,
            // pending ticks, queued notices and running load go.
            d->Symbol = Symbol;
            d->SetLive(false);
            d->HistoryPending = false;
            d->PendingTicks.clear();
            d->DropLoadingBars();
            d->SetBars(nullptr);
            d->ClearNotices();
            d->Missing.clear();
            d->InfoFound = false;
            if (Provider != d->Provider) {
                d->Offline = false;
                IDataFeed* F = FindDataFeed(Provider);
                d->Provider = Provider;
                if (!F && FallbackFeed) {
                    F = FallbackFeed();
                    if (F)
                        d->Provider = GUIDToString(F->GetIdent());
                }
                d->Feed = F;
                d->FeedDescription = TDataFeedDescription{};
                d->SinglePrices = false;
            }
            d->SymbolKnown = true;
        }
        Feed = d->Feed;
    }
    if (OldFeed)
        OldFeed->UnregisterListener(this);
    // The feed is called without the data lock: a feed thread may be
    // waiting for it inside a callback while holding the feed's own lock.
    if (Feed) {
        if (Changed) {
            TDataFeedDescription Desc{};
            Feed->GetDescription(Desc, sizeof Desc);
            std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
            d->FeedDescription = Desc;
            d->SinglePrices = (Desc.Options & dfSinglePrices) != 0;
        }
        TSymbolInfo Info{};
        const bool Found = Feed->GetSymbolInfo(Symbol.c_str(), Info);
        {
            std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
            if (d->Feed == Feed && d->Symbol == Symbol) {
                d->SetSymbolInfo(Info);
                d->InfoFound = Found;
                d->OffsetDay = NaN;
                d->InfoReceived = false;
            }
        }
        Feed->RequestSymbolInfo(this, Symbol.c_str());
    }
    d->Post(nkInfoChanged);
}

void TDataFeedChartDataSource::RequestHistory(const std::string& Provider, const std::string& Symbol,
    bool RealTime, int MaxBars, TDateTime FirstDate, TDateTime LastDate, TChartPeriodicity Periodicity,
    int Interval, bool Reset)
{
    SetSymbol(Provider, Symbol);
    IDataFeed* Feed;
    std::string Sym;
    bool NoSuchData;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        d->ShownFirstDate = FirstDate;
        d->ShownLastDate = LastDate;
        d->FirstDate = d->Stored(Periodicity, FirstDate);
        d->DataLastDate = d->Stored(Periodicity, LastDate);
        d->Periodicity = Periodicity;
        d->Interval = Interval;
        d->ChartPeriod = (int64_t(Periodicity) << 32) | uint32_t(Interval);
        // A feed that keeps finer bars than the chart shows (the local feed)
        // answers with those: the buffer keeps them as they are and EnumBars
        // compresses them, so they are never cut to the chart's slots.
        const int Own = d->SymbolInfo.HistoryInterval;
        d->StoreInterval = Periodicity == cpIntraday && Own > 0 && Own < Interval ? Own : Interval;
        if (d->SymbolKnown)
            d->DataState = 0;
        if (RealTime != d->RealTime && d->Bars)
            d->SetBars(nullptr);
        d->RealTime = RealTime;
        Feed = d->Feed;
        Sym = d->Symbol;
        d->Missing = d->MissingData(Periodicity, RealTime);
        NoSuchData = !d->Missing.empty();
        if (NoSuchData) {
            // Nothing is asked for: the chart empties and says why.
            d->SetLive(false);
            d->HistoryPending = false;
            d->PendingTicks.clear();
            d->DropLoadingBars();
            d->SetBars(nullptr);
            d->DataState = 2;
            d->Post(nkDataLoading);
            d->Post(nkInfoChanged);
        }
    }
    if (NoSuchData) {
        if (Feed)
            Feed->UnregisterListener(this);
        return;
    }

    if (RealTime) {
        bool Subscribe = false;
        {
            std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
            if (!d->Bars) {
                const TChartDataBuffer::TKey Key{d->Provider, Sym, 0, 0, cpTicks, 0};
                TChartDataBufferHandle B = TChartDataBuffer::Find(Key);
                d->SetBars(B ? std::move(B) : TChartDataBuffer::Create(Key));
                std::lock_guard<std::recursive_mutex> BarsGuard(d->Bars->Lock());
                if (d->Bars->Count() > 0)
                    d->PostDataLoaded(cpTicks, d->Bars->GetLastDate());
                else
                    d->Post(nkDataLoading);
                Subscribe = true;
            } else {
                std::lock_guard<std::recursive_mutex> BarsGuard(d->Bars->Lock());
                d->PostDataLoaded(cpTicks, d->Bars->GetFirstDate());
            }
            // Trades build the bars from now on; no history is awaited.
            d->HistoryPending = false;
            d->PendingTicks.clear();
            d->DataState = 1;
            d->SetLive(true);
        }
        if (Subscribe && Feed)
            Feed->RequestTick(this, Sym.c_str());
        return;
    }

    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        d->SetLive(false);
        d->HistoryPending = false;
        d->PendingTicks.clear();
    }
    // Cancels what is still running for this source; the symbol is then
    // asked for again.
    if (Feed)
        Feed->UnregisterListener(this);
    SetSymbol(Provider, Symbol);

    bool Send = false;
    THistoryParams Params{};
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        d->DropLoadingBars();
        TChartDataBufferHandle Candidate = TChartDataBuffer::Find(d->RequestKey());
        if (Candidate) {
            int Count;
            {
                std::lock_guard<std::recursive_mutex> CandidateGuard(Candidate->Lock());
                Count = Candidate->Count();
            }
            const bool Fine = Periodicity == cpTicks || Periodicity == cpIntraday;
            if (Reset || (Fine && (Count < MaxBars || d->RequestedSessions != d->Sessions))) {
                Candidate = nullptr;
                d->SetBars(nullptr);
            } else if (Count == 0) {
                Candidate = nullptr;
            }
        }
        if (!Candidate)
            Candidate = TChartDataBuffer::Create(d->RequestKey());
        if (Candidate == d->Bars) {
            d->DataState = 1;
        } else {
            d->SetBars(Candidate);
            int Count;
            {
                std::lock_guard<std::recursive_mutex> BarsGuard(Candidate->Lock());
                Count = Candidate->Count();
            }
            if (Count > 0) {
                d->DataState = 1;
            } else {
                if (Periodicity == cpTicks) {
                    Params.Periodicity = hpIntraday;
                    Params.Interval = 0;
                    Params.RangeKind = rkLastCount;
                    Params.Count = MaxBars > 0 ? MaxBars : INT32_MAX; // 0: no limit
                } else {
                    Params.Periodicity = FeedCode(Periodicity);
                    Params.Interval = d->StoreInterval;
                    if ((Periodicity == cpDaily || Periodicity == cpIntraday) && MaxBars > 0) {
                        Params.RangeKind = rkLastCount;
                        Params.Count = MaxBars;
                    } else {
                        Params.RangeKind = 0;
                        Params.Range.FromDate = std::trunc(d->FirstDate);
                        Params.Range.ToDate = d->DataLastDate;
                    }
                }
                // The byte after the interval carries the sessions.
                Params.CountUnit = d->Sessions;
                if (d->SymbolKnown)
                    d->DataState = 0;
                d->Post(nkDataLoading);
                d->RequestedSessions = d->Sessions;
                d->HistoryPending = true;
                Send = true;
            }
        }
        if (d->DataState == 1) {
            std::lock_guard<std::recursive_mutex> BarsGuard(d->Bars->Lock());
            d->PostDataLoaded(d->Periodicity, d->Bars->GetFirstDate());
        }
    }
    if (Send && Feed) {
        if (!Feed->RequestHistory(this, Sym.c_str(), Params)) {
            // A feed without a connection cannot take the request: it is
            // made again once the connection is back.
            if (CheckConnection())
                return;
            // The feed keeps no history of the symbol: the bars are built
            // from its ticks alone.
            {
                std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
                if (!d->HistoryPending || d->Feed != Feed || d->Symbol != Sym)
                    return;
                d->DataState = 1;
                d->Replay = true;
            }
            d->CompleteHistory();
        }
    } else if (Send) {
        // No feed serves the provider: nothing will answer.
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        d->HistoryPending = false;
        d->DataState = 2;
        d->Post(nkInfoChanged);
    } else {
        d->CompleteHistory();
    }
    if (Feed && GetSupportsRealTime())
        Feed->RequestTick(this, Sym.c_str());
}

bool TDataFeedChartDataSource::CheckConnection()
{
    IDataFeed* Feed;
    std::string Sym;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        Feed = d->Feed;
        Sym = d->Symbol;
        // Only feeds of live data depend on a connection.
        if (!Feed || Sym.empty() || !(d->FeedDescription.Options & dfTick))
            return false;
    }
    // Asked without the data lock, as every call into the feed.
    const bool Down = Feed->GetStatus() == dsDisconnected;
    std::string Line;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        if (d->Feed != Feed || d->Symbol != Sym || Down == d->Offline)
            return Down;
        d->Offline = Down;
        Line = Sym + (Down ? ": no connection to the " + d->FeedCaption() + " feed; the chart waits for it"
                           : ": the " + d->FeedCaption() + " feed is connected again; the chart loads its data");
    }
    d->Post(nkInfoChanged);
    if (Journal)
        Journal(Line);
    // What could not be asked for, or was lost with the connection, is
    // asked for again.
    if (!Down && MainChart)
        MainChart->RequestData(false);
    return Down;
}

// ---- feed callbacks

void TDataFeedChartDataSource::ReceiveSymbolInfo(IDataFeed* Feed, const char* Ident, const TSymbolInfo& Info,
    LongBool Found)
{
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        if (!d->Current(Feed, Ident))
            return;
        d->OffsetDay = NaN;
        d->SetSymbolInfo(Info);
        if (d->SymbolInfo.Session1End == 0)
            d->SymbolInfo.Session1End = 1440;
        const bool F = Found != 0;
        if (d->InfoReceived && F == d->SymbolKnown)
            return;
        d->SymbolKnown = F;
        d->InfoReceived = true;
        if (!F)
            d->DataState = 2;
        d->Post(nkInfoChanged);
        if (d->DataState == 1)
            d->Post(nkNewTick);
    }
}

void TDataFeedChartDataSource::BeginHistory(IDataFeed* Feed, const char* Ident)
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    if (!d->Current(Feed, Ident) || !d->HistoryPending)
        return;
    d->DropLoadingBars();
    int Count = 0;
    if (d->Bars) {
        std::lock_guard<std::recursive_mutex> BarsGuard(d->Bars->Lock());
        Count = d->Bars->Count();
    }
    if (Count > 0) {
        // The visible bars stay until the load ends.
        d->LoadingBars = TChartDataBuffer::Create(d->RequestKey());
    } else {
        if (!d->Bars)
            d->SetBars(TChartDataBuffer::Create(d->RequestKey()));
        d->LoadingBars = d->Bars;
        d->DataState = 0;
    }
    std::lock_guard<std::recursive_mutex> LoadingGuard(d->LoadingBars->Lock());
    d->LoadingBars->BeginUpdate();
}

void TDataFeedChartDataSource::ReceiveHistory(IDataFeed* Feed, const char* Ident, const THistoryData& Data)
{
    bool Post = false;
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        if (!d->Current(Feed, Ident) || !d->HistoryPending)
            return;
        const int Dow = DayOfWeek(Data.DateTime);
        const bool Weekend = d->Periodicity == cpWeekly && Data.Interval == 1440 && (Dow == 1 || Dow == 7);
        if (!Weekend && Data.DateTime > 0) {
            if (!d->LoadingBars) {
                d->DataState = 2;
            } else {
                TChartDataBuffer* B = d->LoadingBars.Get();
                std::lock_guard<std::recursive_mutex> BarsGuard(B->Lock());
                const TDateTime D = RoundBarDate(d->Periodicity, d->StoreInterval, Data.DateTime);
                const int N = B->Count();
                const double Vol = static_cast<double>(Data.Volume);
                const double OI = static_cast<double>(Data.OpenInterest);
                if (d->Periodicity == cpTicks || N == 0 || D > B->Dates[N - 1]) {
                    B->Add(D, Data.Close, Data.Open, Data.High, Data.Low, Vol, OI);
                } else {
                    const int L = N - 1;
                    B->Dates[L] = D;
                    B->Close[L] = Data.Close;
                    B->Open[L] = Data.Open;
                    B->High[L] = Data.High;
                    B->Low[L] = Data.Low;
                    B->Volume[L] = Vol;
                    B->OpenInterest[L] = OI;
                }
            }
        }
        Post = d->DataState == 1 && !d->LoadingBars;
    }
    if (Post)
        d->Post(nkDataLoaded, -1);
}

void TDataFeedChartDataSource::EndHistory(IDataFeed* Feed, const char* Ident)
{
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        if (!d->Current(Feed, Ident) || !d->HistoryPending || !d->LoadingBars)
            return;
        TChartDataBuffer* B = d->LoadingBars.Get();
        {
            std::lock_guard<std::recursive_mutex> BarsGuard(B->Lock());
            B->EndUpdate();
            B->TickThreshold = B->Count() > 0 ? B->GetLastDate() : 0;
            if (B->Key().Periodicity == cpTicks)
                B->SpreadTickDates();
            B->SetLastDate(std::max(d->DataLastDate, B->TickThreshold));
        }
        if (d->LoadingBars != d->Bars)
            d->SetBars(std::move(d->LoadingBars)); // the loading bars become the shown ones
        d->LoadingBars.Reset();
        d->DataState = 1;
        d->Replay = true;
    }
    d->Post(nkDataLoaded, -1);
}

void TDataFeedChartDataSource::HistoryCompleted(IDataFeed* Feed, const char* Ident)
{
    {
        std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
        if (!d->Current(Feed, Ident) || !d->HistoryPending)
            return;
    }
    d->CompleteHistory();
}

void TDataFeedChartDataSource::ReceiveTick(IDataFeed* Feed, const char* Ident, LongBool, const TTickData& Tick)
{
    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    if (!d->Current(Feed, Ident))
        return;
    auto Take = [](double V, double& Field) {
        if (IsValue(V))
            Field = V;
    };
    Take(Tick.PreviousClose, d->PreviousClose);
    Take(Tick.Open, d->Open);
    Take(Tick.Low, d->Low);
    Take(Tick.High, d->High);
    Take(Tick.TotalVolume, d->Volume);
    Take(Tick.Last, d->Last);
    int Flags = Tick.Flags;
    if (d->Periodicity == cpDaily && Flags == tfDateTime)
        Flags = tfDateTime | tfLast;
    if (!(Flags & tfDateTime) || !(Flags & tfLast) || std::isnan(Tick.Last)) {
        d->Post(nkNewTick);
        return;
    }
    const double TradeVolume = std::isnan(Tick.TradeVolume) ? 0 : Tick.TradeVolume;
    const TDateTime Date = std::isnan(Tick.DateTime) || Tick.DateTime == 0 ? NowUTC() : Tick.DateTime;
    TChartDataBuffer::RecordTrade(d->Provider, d->Symbol, {Date, Tick.Last, TradeVolume});
    // An applied tick notifies every chart of the buffer itself.
    if (!d->ApplyTrade(Date, Tick.Last, TradeVolume, Tick.TotalVolume))
        d->Post(nkNewTick);
}

// ---- bars

void TDataFeedChartDataSource::EnumBars(bool, TChartPeriodicity Periodicity, TDateTime FromDate,
    const TChartBarCallback& Callback, int Interval)
{
    const bool Aligned = Periodicity == cpWeekly || Periodicity == cpMonthly || Periodicity == cpQuarterly ||
                         Periodicity == cpYearly;
    if (Aligned)
        FromDate = AlignPeriodStart(Periodicity, FromDate);

    std::lock_guard<TCriticalSectionEx> Guard(d->Lock);
    TChartDataBuffer* B = d->Bars.Get();
    if (!B)
        return;
    std::lock_guard<std::recursive_mutex> BarsGuard(B->Lock());
    const int N = B->Count();
    if (N == 0)
        return;

    int Start = 0;
    if (FromDate >= 0) {
        int Index;
        const bool Found = B->FindDate(d->Stored(Periodicity, FromDate), Index);
        // A rebuilt week or month starts at its first bar; other periods
        // continue after the bar they end with.
        Start = std::min(Aligned || !Found ? Index : Index + 1, N - 1);
    }
    const bool TickBuffer = B->Key().Periodicity == cpTicks;
    const auto Col = [&](const TDoubleArray& C, int I) { return C.empty() ? NaN : C[I]; };
    const auto Clean = [](double V, double Default) { return std::isnan(V) ? Default : V; };

    double PreviousClose = Start > 0 ? B->Close[Start - 1] : 0;
    int GroupFirst = Start;
    TDateTime GroupDate = B->Dates[Start];
    double C = B->Close[Start];
    double H = Clean(B->High[Start], C), L = Clean(B->Low[Start], C);
    double O = Col(B->Open, Start);
    if (std::isnan(O) || O == 0)
        O = TickBuffer ? C : PreviousClose;
    double V = 0, OI = 0;
    TDateTime PrevEmitted = 0;

    auto Emit = [&](int K) {
        TDateTime Date = RoundBarDate(Periodicity, Interval, B->Dates[K]);
        Date = d->Shown(Periodicity, Date);
        // A tick buffer's dates rise already; a zone's conversion keeps them
        // apart, and a trade that met another there still gets its own slot.
        if (Periodicity == cpTicks && Date <= PrevEmitted)
            Date = PrevEmitted + TChartDataBuffer::TickSpacing;
        PrevEmitted = Date;
        const double Open = std::clamp(O, std::min(L, H), std::max(L, H));
        if (d->InSession(Date))
            Callback(Date, Open, C, H, L, V, OI);
    };

    bool First = true;
    for (int J = Start; J < N; ++J) {
        const double CJ = B->Close[J];
        double OJ = Col(B->Open, J);
        if (std::isnan(OJ) || OJ == 0)
            OJ = CJ;
        const double HJ = Clean(B->High[J], CJ), LJ = Clean(B->Low[J], CJ);
        const double VJ = Clean(Col(B->Volume, J), 0), OIJ = Clean(Col(B->OpenInterest, J), 0);
        if (First || ComparePeriods(GroupFirst, J, Periodicity, GroupDate, B->Dates[J], Interval) == 0) {
            if (!First) {
                C = CJ;
                H = std::max(H, HJ);
                L = std::min(L, LJ);
            }
            V += VJ;
            OI += OIJ;
            First = false;
            continue;
        }
        Emit(J - 1);
        PreviousClose = C;
        GroupFirst = J;
        GroupDate = B->Dates[J];
        O = OJ;
        C = CJ;
        H = HJ;
        L = LJ;
        V = VJ;
        OI = OIJ;
    }
    Emit(N - 1);
}
