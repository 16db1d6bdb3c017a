/*
 * Runs trading rules over the bars of a price series and keeps the resulting events, positions and
 * profits per bar. A change in the series leads to Calculate, which picks the starting bar,
 * recalculates the rules and steps through the bars; RunBar asks the rules in turn, filters their
 * signals, books the accepted ones and values an open position at the close. Side, entry count,
 * pending confirmations and rule memories carry over, so bars must run in order. A snapshot taken
 * before the last bar lets that bar run again.
 */
#include "indicators/strategy/Strategy.h"

#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/ExceptionHandler.h"
#include "platform/Numeric.h"

#include <QMetaProperty>

#include <algorithm>
#include <cmath>

namespace {

// Joins source and event type so that ConfirmEntry can find one rule's vote by the whole key and
// count a direction by its ending. The tab keeps the endings apart: a type 1 does not match a key
// that ends in 11.
QString PendingKey(const QString& Source, TTradeEventType Type)
{
    return Source + QLatin1Char('\t') + QString::number(int(Type));
}

} // namespace

TStrategy::TStrategy(QObject* Owner) : TAnalisysTool(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    SetGenerateAlert(true);
    SetScaleType(stAsSource);
    SetScalePosition(spAsSource);
    // One character per event type, in the order given by SignIndex: buy, sell, exit long, exit
    // short.
    FSigns = QString(QChar(199)) + QChar(200) + QChar(200) + QChar(199);
    FCycle.assign(12, TMervanCycleRecord{});
}

TStrategy::~TStrategy()
{
    // Set first, so that a SetSource or Calculate reached during destruction leaves the rules
    // alone.
    FDestroying = true;
    // The loop runs over a copy and the member is emptied, so a listener that removes itself in
    // StrategyDestroyed does not disturb the iteration.
    const auto listeners = FListeners;
    FListeners.clear();
    for (IStrategyListener* l : listeners)
        l->StrategyDestroyed(this);
    // The rules are QObject children; they go with the base.
    FRules.clear();
}

// Rules -------------------------------------------------------------------------------------

TChartIndicator* TStrategy::AddRule(const TChartIndicatorClass& RuleClass, const QString& Name)
{
    TChartIndicator* rule = RuleClass.CreateNamed(this, Name);
    // Source and window are kept out of the stream because the strategy assigns the source itself,
    // here, in SetSource and again in Loaded.
    rule->SetSourcesStored(false);
    rule->SetWindowStored(false);
    FRules.push_back(rule);
    if (TMainChart* series = PriceSeries()) {
        rule->SetSource(0, series);
        // The strategy calculates its rules; the series must not (nor own them).
        series->RemoveDependent(rule);
    }
    return rule;
}

int TStrategy::IndexOfRule(TChartIndicator* Rule) const
{
    const auto it = std::find(FRules.begin(), FRules.end(), Rule);
    return it == FRules.end() ? -1 : static_cast<int>(it - FRules.begin());
}

// A rule that is not in the list gives index -1, which DeleteRuleAt ignores.
void TStrategy::DeleteRule(TChartIndicator* Rule)
{
    DeleteRuleAt(IndexOfRule(Rule));
}

void TStrategy::DeleteRuleAt(int Index)
{
    if (Index < 0 || Index >= GetRuleCount())
        return;
    TChartIndicator* rule = FRules[static_cast<size_t>(Index)];
    // The pointer leaves the list before the object is deleted, so nothing called from the rule's
    // destructor finds a half destroyed rule here.
    FRules.erase(FRules.begin() + Index);
    delete rule;
}

// The order of the rules matters: RunBar asks them from first to last, and a trade by one changes
// the side that the later ones on the same bar meet.
void TStrategy::MoveRuleUpAt(int Index)
{
    if (Index > 0 && Index < GetRuleCount())
        std::swap(FRules[static_cast<size_t>(Index)], FRules[static_cast<size_t>(Index - 1)]);
}

void TStrategy::MoveRuleDownAt(int Index)
{
    if (Index >= 0 && Index + 1 < GetRuleCount())
        std::swap(FRules[static_cast<size_t>(Index)], FRules[static_cast<size_t>(Index + 1)]);
}

TTradeEventTypes TStrategy::RulesEventTypes() const
{
    TTradeEventTypes types;
    for (TChartIndicator* r : FRules)
        types |= r->EventTypes();
    return types;
}

// Sources -----------------------------------------------------------------------------------

void TStrategy::SetSource(int Index, TCustomChartGraphics* Value)
{
    // An unsuitable object is ignored and the old source stays, while null is let through and
    // detaches the strategy and its rules.
    if (Value && !CanUseSource(Value))
        return;
    if (!FDestroying && Index == 0)
        for (TChartIndicator* r : FRules) {
            r->SetSource(0, Value);
            if (Value)
                Value->RemoveDependent(r);
        }
    TAnalisysTool::SetSource(Index, Value);
}

bool TStrategy::CanUseSource(TCustomChartGraphics* Obj) const
{
    return Obj && Obj->IsPriceSeries();
}

TMainChart* TStrategy::PriceSeries() const
{
    TCustomChartGraphics* source = GetSource(0);
    // The cast relies on IsPriceSeries being true just for TMainChart objects.
    return source && source->IsPriceSeries() ? static_cast<TMainChart*>(source) : nullptr;
}

// Calculation -------------------------------------------------------------------------------

// Notices of the price series: a failure cannot travel back into the
// series' notification, so it goes to the exception display; the strategy
// stays failed and its pane says so.
void TStrategy::DataChanged(int FromBar)
{
    try {
        Calculate(FromBar);
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Repaints after a failure too, so that the pane can show it.
    if (Window())
        Window()->Invalidate();
}

void TStrategy::Refresh()
{
    // Bar 0 asks for a run from the beginning. It does not clear FFailed, so a failed strategy
    // stays as it is.
    DataChanged(0);
}

// The counts are the base for the confirmation percentage in ConfirmEntry. A rule that can give
// both buys and sells counts on both sides.
void TStrategy::CountRules()
{
    FBuyRules = FSellRules = 0;
    for (TChartIndicator* r : FRules) {
        FBuyRules += r->EventTypes().testFlag(etBuy) ? 1 : 0;
        FSellRules += r->EventTypes().testFlag(etSell) ? 1 : 0;
    }
}

// Records the state before a bar cheaply: for events, bar data and positions it keeps the sizes
// rather than copies. That is enough because running one bar appends to these lists and otherwise
// changes just the last position and the last bar record, which are stored whole.
void TStrategy::SaveState(TRunState& State) const
{
    State.Side = FSide;
    State.CurrentPosition = FCurrentPosition;
    State.Entries = FEntries;
    State.EntryBar = FEntryBar;
    State.Amount = FAmount;
    State.Events = FEvents.size();
    State.BarsData = FBarsData.size();
    State.Positions = FPositions.size();
    State.LastPosition = FPositions.empty() ? TStrategyPosition{} : FPositions.back();
    State.LastBarData = FBarsData.empty() ? TStrategyBarData{} : FBarsData.back();
    State.Pending = FPending;
    State.RuleStates.clear();
    for (TChartIndicator* r : FRules)
        if (auto* s = dynamic_cast<IRuleState*>(r))
            State.RuleStates.push_back(s->SaveRuleState());
}

void TStrategy::RestoreState(const TRunState& State)
{
    FSide = State.Side;
    FCurrentPosition = State.CurrentPosition;
    FEntries = State.Entries;
    FEntryBar = State.EntryBar;
    FAmount = State.Amount;
    // Cuts off what the bar run since the snapshot has appended: with 12 events saved and 2 added,
    // the list goes back to 12. The last position and bar record are then overwritten, as the same
    // bar may have changed them.
    FEvents.resize(State.Events);
    FBarsData.resize(State.BarsData);
    FPositions.resize(State.Positions);
    if (!FPositions.empty())
        FPositions.back() = State.LastPosition;
    if (!FBarsData.empty())
        FBarsData.back() = State.LastBarData;
    FPending = State.Pending;
    // Saved rule states are matched by position among the rules that keep a state, so the rules
    // must be the same and in the same order as when SaveState ran.
    size_t k = 0;
    for (TChartIndicator* r : FRules)
        if (auto* s = dynamic_cast<IRuleState*>(r))
            s->RestoreRuleState(State.RuleStates[k++]);
}

// A FromBar below 1 asks for a full run, 1 is ignored, and anything higher is a request to
// continue, which may still turn into a full run. After a failure nothing is calculated until
// FFailed is cleared, as Assign does.
void TStrategy::Calculate(int FromBar)
{
    if (FDestroying || FFailed || FromBar == 1 || (Chart() && Chart()->IsReading()))
        return;
    TMainChart* series = PriceSeries();
    if (!series)
        return;
    const int count = series->GetBarCount();
    try {
        FPointValue = series->BigPointValue();
        // Written as a negation so that NaN is replaced as well as zero and negative values.
        if (!(FPointValue > 0))
            FPointValue = 1;
        // New statistics change what every earlier month allowed.
        bool full = FromBar < 1;
        if (FMervanCycle) {
            TMervanCycleData cycle;
            BuildMervanCycleData(cycle, series->Data());
            const auto same = [](const TMervanCycleRecord& a, const TMervanCycleRecord& b) {
                return a.Share == b.Share && a.Change == b.Change;
            };
            // The cycle is compared before it is stored; the move on the next line would otherwise
            // leave nothing old to compare with.
            full = full || !std::equal(cycle.begin(), cycle.end(), FCycle.begin(), FCycle.end(), same);
            FCycle = std::move(cycle);
        }
        // Where the run starts: after the bars already run, again at the
        // last bar run (from the state before it), or from the beginning.
        if (!full) {
            // With 100 bars done, a call for bar 100 or later starts at 100, so no bar is skipped.
            // A call for bar 99 uses the snapshot taken before bar 99 and runs it again. A call
            // for bar 50 has no saved state to return to and becomes a full run.
            if (FromBar >= FDoneBars && FDoneBars <= count)
                FromBar = FDoneBars;
            else if (FSnapshot && FromBar == FSnapshotBar && FSnapshotBar < count)
                RestoreState(*FSnapshot);
            else
                full = true;
            // Nothing may have been run yet, in which case FDoneBars is 0 and the lists have to be
            // set up from the start.
            full = full || FromBar <= 0;
        }
        if (full) {
            FromBar = 0;
            FBarsData.clear();
            FEvents.clear();
            FPositions.clear();
            FPending.clear();
            FSide = 0;
            FAmount = 0;
            FEntryBar = 0;
            FEntries = 0;
            FCurrentPosition = 0;
            CountRules();
        }
        // The old snapshot is used up or out of date. If no bar is left to run, none replaces it,
        // and a later call for the last bar becomes a full run.
        FSnapshot.reset();
        FSnapshotBar = -1;
        // The rules see the strategy's bars; a bar run again is asked afresh.
        for (TChartIndicator* r : FRules) {
            if (r->GetSource(0) != series) {
                r->SetSource(0, series);
                series->RemoveDependent(r);
            }
            r->SetInStrategy(true);
            // The rules are brought up to date for all bars before the loop starts, since RunBar
            // asks them for their signals bar by bar.
            r->DataChanged(FromBar);
            r->SetInStrategy(false);
            r->SetSignalBar(-1);
        }
        // A run from the beginning goes over old trades, which must not raise alerts; a continued
        // run may.
        FAlerting = FromBar > 0 && GenerateAlert();
        for (int i = FromBar; i < count; ++i) {
            // Taken before the last bar runs, because that is the bar whose prices can still
            // change and which has to be repeated from a clean start.
            if (i == count - 1) {
                FSnapshot = std::make_unique<TRunState>();
                SaveState(*FSnapshot);
                FSnapshotBar = i;
            }
            RunBar(i);
        }
        // Set after the loop, so bars count as done once all of them went through.
        FDoneBars = count;
    } catch (...) {
        // The lists may be half built at this point, so further runs are blocked and the snapshot
        // is dropped before the error goes on to the caller. Listeners are not told of a failed
        // run.
        FFailed = true;
        FDoneBars = 0;
        FSnapshot.reset();
        throw;
    }
    NotifyReportListeners();
}

void TStrategy::RunBar(int Bar)
{
    TMainChart* series = PriceSeries();
    const TSymbolDataList& d = series->Data();
    const size_t k = static_cast<size_t>(Bar);
    double share = 0, change = 0;
    if (FMervanCycle)
        GetMervanCycleValues(FCycle, share, change, d.Dates[k]);
    if (!FMervanCycle || !FRules.empty()) {
        for (TChartIndicator* rule : FRules) {
            TTradeEvent event;
            // The last argument counts bars from FEntryBar, which ExecuteEvent moves at each fill:
            // after an entry at bar 40, bar 43 passes 3.
            const bool signaled = rule->IsSignaled(Bar, FSide, event, Bar - FEntryBar);
            // A NaN price stops the run even without a signal; a price of zero or less does so
            // when there is one.
            if (IsNan(event.Price) || (signaled && !(event.Price > 0)))
                throw Exception(("Invalid price in strategy " + FStrategyName + ", signal " + rule->GetCaption() +
                                 ", price " + QString::number(event.Price))
                                    .toStdString());
            // The rule has been asked by now even if its signal is dropped. Bars before
            // FMaxBarsBack are passed through in this way without trading.
            if (!signaled || !CanTrade(event.EventType) || Bar < FMaxBarsBack)
                continue;
            // Just one of the two is called, because the cycle filter calls CheckEntryLimit itself
            // and that method changes the entry count.
            const bool accepted = FMervanCycle ? ApplyMervanCycleFilter(event, share, change) : CheckEntryLimit(event);
            if (accepted) {
                ExecuteEvent(Bar, event);
                if (FAlerting)
                    RaiseAlert(event);
            }
        }
    } else {
        // The seasonal cycle trades by itself at the close.
        TTradeEvent event;
        // A flat or aggressive strategy, or one with a share at or beyond the critical index,
        // proposes a trade in the direction of the change. Otherwise an open position is proposed
        // for closing.
        if (FSide == 0 || FMervanCycleType == mctAgressive || std::fabs(share) >= FMervanCycleCriticalIndex) {
            event.Date = d.Dates[k];
            event.Price = d.Close[k];
            event.EventCase = ecOnClose;
            // A change of exactly 0 becomes a sell here, but the filter below refuses it because
            // it requires a change below 0.
            event.EventType = change > 0 ? etBuy : etSell;
            event.Source = QStringLiteral("Mervan cycle");
        } else {
            MakeExitEvent(Bar, QStringLiteral("Mervan cycle"), event, false, d.Close[k]);
        }
        // CanTrade alone refuses an entry on the side already held; the second condition lets the
        // cycle add to its position, up to the entry limit.
        if (CanTrade(event.EventType) || AddsToPosition(event.EventType))
            if (ApplyMervanCycleFilter(event, share, change))
                ExecuteEvent(Bar, event);
    }
    // Comes after the signals, so a position opened on this bar is valued on it and one closed on
    // it is not.
    if (FSide != 0)
        UpdateOpenPosition(Bar);
}

// Side 0 is flat, 1 long and 2 short. An entry against the open position is allowed as a reversal,
// which ExecuteEvent books as a close followed by a new opening.
bool TStrategy::CanTrade(TTradeEventType Type) const
{
    switch (FSide) {
    case 0: return Type == etBuy || Type == etSell;
    case 1: return Type == etSell || Type == etExitLong;
    default: return Type == etBuy || Type == etExitShort;
    }
}

bool TStrategy::AddsToPosition(TTradeEventType Type) const
{
    return (Type == etBuy && FSide == 1) || (Type == etSell && FSide == 2);
}

// Counts the entries on the held side and must be called once per event. With FMaxEntries 2 the
// second buy brings the count to 2 and is accepted; a third brings it to 3 and is refused. Any
// event that does not add to the position sets the count back to 1.
bool TStrategy::CheckEntryLimit(const TTradeEvent& Event)
{
    bool accepted = true;
    if (AddsToPosition(Event.EventType)) {
        ++FEntries;
        accepted = FMaxEntries >= FEntries;
        if (accepted)
            UpdateAveragePrice(Event);
    } else {
        FEntries = 1;
    }
    // Entries wait for the share of their direction's rules that the
    // confirmation asks for.
    if (accepted && (Event.EventType == etBuy || Event.EventType == etSell) && (FBuyRules > 0 || FSellRules > 0) &&
        !FMervanCycle)
        ConfirmEntry(Event, accepted);
    return accepted;
}

// Works out the mean entry price including an event that is not yet in FEvents, which is why the
// sum starts with it. It then walks back over the latest events of one type: after buys at 100 and
// 106, a buy at 109 gives 315 / 3 = 105.
void TStrategy::UpdateAveragePrice(const TTradeEvent& Event)
{
    if (FPositions.empty())
        return;
    double sum = Event.Price;
    int n = 1;
    if (!FEvents.empty()) {
        const TTradeEventType type = FEvents.back().EventType;
        for (auto it = FEvents.rbegin(); it != FEvents.rend() && it->EventType == type; ++it) {
            sum += it->Price;
            ++n;
        }
    }
    FPositions[static_cast<size_t>(FCurrentPosition)].AveragePrice = sum / n;
}

// Limits entries to the direction of the seasonal change: buys need a change above 0, sells one
// below 0, and at 0 both are refused. Exits have just the entry check to pass.
bool TStrategy::ApplyMervanCycleFilter(const TTradeEvent& Event, double Share, double Change)
{
    bool accepted = CheckEntryLimit(Event);
    const bool entry = Event.EventType == etBuy || Event.EventType == etSell;
    if (Event.EventType == etBuy)
        accepted = accepted && Change > 0;
    if (Event.EventType == etSell)
        accepted = accepted && Change < 0;
    // The conservative type also wants a strong share, in either direction, and the critical index
    // itself is not enough.
    if (entry && FMervanCycleType == mctConservative)
        accepted = accepted && std::fabs(Share) > FMervanCycleCriticalIndex;
    // Comes last, so that an entry already refused does not leave a vote behind.
    if (entry && (FBuyRules > 0 || FSellRules > 0))
        ConfirmEntry(Event, accepted);
    return accepted;
}

// Collects votes from different sources until enough of them agree on a direction. With 4 buy
// rules and 50 percent, 2 are needed: the first signal is stored and refused, the second from
// another source is accepted and clears the stored buys. Votes stay pending across bars.
void TStrategy::ConfirmEntry(const TTradeEvent& Event, bool& Accepted)
{
    if (!Accepted)
        return;
    const int rules = Event.EventType == etBuy ? FBuyRules : Event.EventType == etSell ? FSellRules : 0;
    const int needed = static_cast<int>(Round(rules * FConfirmationPercent / 100.0));
    const QString key = PendingKey(Event.Source, Event.EventType);
    // A source that repeats its signal is still one vote, so it cannot confirm itself.
    if (FPending.contains(key)) {
        Accepted = false;
        return;
    }
    const QString suffix = QLatin1Char('\t') + QString::number(int(Event.EventType));
    const auto pending =
        std::count_if(FPending.begin(), FPending.end(), [&](const QString& p) { return p.endsWith(suffix); });
    // The current signal is counted by the + 1 without being stored. If one vote or none is
    // needed, it is accepted at once.
    if (pending + 1 < needed) {
        FPending << key;
        Accepted = false;
    } else {
        FPending.erase(
            std::remove_if(FPending.begin(), FPending.end(), [&](const QString& p) { return p.endsWith(suffix); }),
            FPending.end());
    }
}

// An amount of money is turned into units at the given price: 10000 at a price of 50 and a point
// value of 1 buys 200. The result is not rounded. An unusable amount or a price of 0 falls back to
// 1 unit.
double TStrategy::TradeShares(double Price) const
{
    if (!(FDefaultTradeAmount > 0) || !std::isfinite(FDefaultTradeAmount))
        return 1;
    if (FDefaultTradeAmountType == dtaFixedUnit)
        return FDefaultTradeAmount;
    const double unit = Price * FPointValue;
    return unit > 0 ? FDefaultTradeAmount / unit : 1;
}

// Gives the money one point of price is worth for the whole position, which lets a rule turn money
// into a distance in price. A point value of 50 with 2 units is 100, so a risk of 500 is 5 in
// price. When flat, the units of a new trade are used; a trade amount in money then counts as 1
// unit, as no price is known.
double TStrategy::RulePointValue() const
{
    const bool open = FSide != 0 && FCurrentPosition >= 0 && FCurrentPosition < GetPositionCount();
    return FPointValue * (open ? FPositions[static_cast<size_t>(FCurrentPosition)].Shares : TradeShares(0));
}

// A percentage applies to the value of the fill: 0.1 percent of 10 units at 100 with a point value
// of 1 is 1. Otherwise the commission is a fixed sum per fill, whatever its size.
double TStrategy::GetCommission(double Price, double Shares) const
{
    return FCommissionType == svtPercent ? Price * Shares * FPointValue * FCommission / 100 : FCommission;
}

// Slippage is charged as a cost beside the commission; the prices in events and positions stay as
// signaled.
double TStrategy::FillCost(double Price, double Shares) const
{
    const double slippage = FSlippageType == svtPercent ? Price * Shares * FPointValue * FSlippage / 100 : FSlippage;
    return GetCommission(Price, Shares) + slippage;
}

void TStrategy::ExecuteEvent(int Bar, const TTradeEvent& Event)
{
    // An entry into a position of the same side adds to it at its units; a
    // new position takes the units of a new trade.
    const bool adds = (FSide == 1 && Event.EventType == etBuy) || (FSide == 2 && Event.EventType == etSell);
    const double shares = adds ? FPositions[static_cast<size_t>(FCurrentPosition)].Shares : TradeShares(Event.Price);
    const double commission = GetCommission(Event.Price, shares);
    if (Event.EventType == etBuy)
        FAmount -= Event.Price * shares * FPointValue + commission;
    else if (Event.EventType == etSell)
        FAmount += Event.Price * shares * FPointValue - commission;
    FEvents.push_back(Event);
    // Moved by each event, exits and additional entries included, so the rules count their bars
    // from the latest fill.
    FEntryBar = Bar;
    const TTradeEventType type = Event.EventType;
    switch (FSide) {
    case 0:
        if (type == etBuy || type == etSell)
            OpenPosition(Event);
        break;
    case 1:
        if (type == etSell || type == etExitLong) {
            // The close must come before the opening, since OpenPosition points FCurrentPosition
            // at the new position.
            ClosePosition(Event, Bar);
            FSide = 0;
            if (type == etSell)
                OpenPosition(Event);
        } else if (type == etBuy) {
            // An additional entry brings its costs here; its effect on the average price was
            // already booked by CheckEntryLimit.
            FPositions[static_cast<size_t>(FCurrentPosition)].Costs += FillCost(Event.Price, shares);
        }
        break;
    default:
        if (type == etBuy || type == etExitShort) {
            ClosePosition(Event, Bar);
            FSide = 0;
            if (type == etBuy)
                OpenPosition(Event);
        } else if (type == etSell) {
            FPositions[static_cast<size_t>(FCurrentPosition)].Costs += FillCost(Event.Price, shares);
        }
        break;
    }
}

void TStrategy::OpenPosition(const TTradeEvent& Event)
{
    TStrategyPosition p;
    p.Side = Event.EventType == etBuy ? 1 : 2;
    p.EntryDate = Event.Date;
    p.EntryPrice = p.AveragePrice = Event.Price;
    // The range of the position holds its fills: an entry on the close of
    // the signal bar lies outside the bars the position is updated with.
    p.HighestHigh = p.LowestLow = Event.Price;
    p.Shares = TradeShares(Event.Price);
    p.Costs = FillCost(Event.Price, p.Shares);
    // A new position starts with the loss of its entry costs.
    p.Profit = -p.Costs;
    FPositions.push_back(p);
    FCurrentPosition = static_cast<int>(FPositions.size()) - 1;
    FSide = static_cast<uint8_t>(p.Side);
}

void TStrategy::ClosePosition(const TTradeEvent& Event, int Bar)
{
    if (FPositions.empty())
        return;
    TStrategyPosition& p = FPositions[static_cast<size_t>(FCurrentPosition)];
    // Closing twice would charge the exit costs a second time.
    if (p.Closed)
        return;
    p.ExitDate = Event.Date;
    p.ExitPrice = Event.Price;
    p.HighestHigh = std::max(p.HighestHigh, p.ExitPrice);
    p.LowestLow = std::min(p.LowestLow, p.ExitPrice);
    p.Closed = true;
    p.Costs += FillCost(Event.Price, p.Shares);
    const double move = p.Side == 1 ? p.ExitPrice - p.EntryPrice : p.EntryPrice - p.ExitPrice;
    // A long position from 100 to 110 with 10 units, a point value of 1 and costs of 1 per fill
    // ends with 100 - 2 = 98.
    p.Profit = move * FPointValue * p.Shares - p.Costs;
    if (!FBarsData.empty() && FBarsData.back().Position == FCurrentPosition) {
        TStrategyBarData& last = FBarsData.back();
        // A stop in UpdateOpenPosition has already written a record for this bar, so its profit is
        // replaced by the final one. An exit by signal comes before that step and adds its own
        // record, because a flat strategy gets none. The reference must not be used after
        // push_back, which may move the records.
        if (last.Bar == Bar) {
            last.Profit = p.Profit;
        } else if (Bar >= 0) {
            const TDateTime date = GetDate(Bar);
            if (date >= p.EntryDate && date <= p.ExitDate)
                FBarsData.push_back({Bar, FCurrentPosition, p.Profit});
        }
    }
    const double r = p.HighestHigh - p.LowestLow;
    // Without a range the divisions would fail, so the efficiencies keep their initial values.
    if (r != 0) {
        if (p.Side == 1) {
            // Each figure is a share of the range covered. With a high of 120, a low of 100, an
            // entry at 105 and an exit at 115, entry and exit reach 0.75 each and the total is
            // 0.5.
            p.EntryEfficiency = (p.HighestHigh - p.EntryPrice) / r;
            p.ExitEfficiency = (p.ExitPrice - p.LowestLow) / r;
            p.TotalEfficiency = (p.ExitPrice - p.EntryPrice) / r;
        } else {
            p.EntryEfficiency = (p.EntryPrice - p.LowestLow) / r;
            p.ExitEfficiency = (p.HighestHigh - p.ExitPrice) / r;
            p.TotalEfficiency = (p.EntryPrice - p.ExitPrice) / r;
        }
    }
}

// Builds an exit at the given price for the side held. With Book it also records the event and
// makes the strategy flat, but the position itself stays open until the caller runs ClosePosition.
// Without Book nothing but Event changes.
void TStrategy::MakeExitEvent(int Bar, const QString& Source, TTradeEvent& Event, bool Book, double Price)
{
    Event.Date = GetDate(Bar);
    Event.Price = Price;
    Event.EventType = FSide == 2 ? etExitShort : etExitLong;
    Event.EventCase = ecOnClose;
    Event.Source = Source;
    if (Book) {
        FSide = 0;
        FEvents.push_back(Event);
    }
}

// A percentage is measured on the average price: 5 percent at 200 stops a long position at 190 or
// lower and a short one at 210 or higher. Otherwise the limit is money and is compared with
// P.Profit, which must be up to date.
bool TStrategy::ShouldStopLoss(const TStrategyPosition& P, double Close) const
{
    if (FStopLossType == svtPercent)
        return P.Side == 1 ? Close <= P.AveragePrice * (1 - FStopLoss / 100)
                           : Close >= P.AveragePrice * (1 + FStopLoss / 100);
    return P.Profit <= -FStopLoss;
}

// With a best profit of 1000 and FSaveProfit 20, the position is closed once its profit falls
// below 800. Without a run-up above 0 there is nothing to save.
bool TStrategy::ShouldSaveProfit(const TStrategyPosition& P) const
{
    return P.Runup > 0 && P.Profit < P.Runup * (1 - FSaveProfit / 100);
}

void TStrategy::UpdateOpenPosition(int Bar)
{
    const TSymbolDataList& d = PriceSeries()->Data();
    const size_t k = static_cast<size_t>(Bar);
    TStrategyPosition& p = FPositions[static_cast<size_t>(FCurrentPosition)];
    FBarsData.push_back({Bar, FCurrentPosition, 0});
    p.HighestHigh = std::max(p.HighestHigh, d.High[k]);
    p.LowestLow = std::min(p.LowestLow, d.Low[k]);
    // The worst case so far uses the extreme since entry, not the close: a long position at an
    // average of 100 with a low of 97, 10 units and a point value of 1 gives -30.
    const double adverse =
        Round4(p.Side == 1 ? p.LowestLow - p.AveragePrice : p.AveragePrice - p.HighestHigh) * FPointValue * p.Shares;
    if (adverse < p.Drawdown) {
        p.Drawdown = adverse;
        p.DrawdownDate = d.Dates[k];
    }
    // The open profit: the position valued at the bar's close, net of the
    // costs of its fills so far.
    const double close = d.Close[k];
    p.Profit = (p.Side == 1 ? close - p.AveragePrice : p.AveragePrice - close) * FPointValue * p.Shares - p.Costs;
    FBarsData.back().Profit = p.Profit;
    // Raised before the exit checks, so they measure the current profit against a best that
    // includes this bar.
    if (p.Profit > p.Runup) {
        p.Runup = p.Profit;
        p.RunupDate = d.Dates[k];
    }
    const bool save = FSaveProfitEnabled && ShouldSaveProfit(p);
    // Saving a profit takes precedence, so one bar does not produce two exits.
    const bool stop = !save && FStopLossEnabled && ShouldStopLoss(p, close);
    if (save || stop) {
        TTradeEvent event;
        // The event is booked first, then ClosePosition charges the exit costs and corrects this
        // bar's profit record.
        MakeExitEvent(Bar, save ? QStringLiteral("Save profit") : QStringLiteral("Stop loss"), event, true, close);
        ClosePosition(event, Bar);
    }
}

void TStrategy::RaiseAlert(const TTradeEvent& Event)
{
    if (!CrossAlertHandler)
        return;
    TCrossAlert alert;
    alert.Name = FStrategyName;
    TMainChart* main = Chart() ? Chart()->MainChart() : PriceSeries();
    alert.MainChart = main;
    alert.Date = Event.Date;
    // Cuts the price to six decimals without rounding: 1.23456789 becomes 1.234567.
    alert.Price = static_cast<double>(Trunc(Event.Price * 1e6)) / 1e6;
    // The text names the symbol as the chart's caption does.
    alert.Text = QStringLiteral("New %1 signal for").arg(EventTypeName(Event.EventType));
    if (main) {
        alert.OtherName = main->Symbol().substr(0, 255);
        alert.Text += QLatin1Char(' ') + main->GetName();
    }
    alert.Flag = 1;
    CrossAlertHandler(alert, 1);
}

void TStrategy::NotifyReportListeners()
{
    // A copy, so that listeners may add or remove themselves while they are being told.
    const auto listeners = FListeners;
    for (IStrategyListener* l : listeners)
        l->StrategyRecalculated(this);
}

void TStrategy::AddReportListener(IStrategyListener* Listener)
{
    // Null and repeated listeners are ignored; a double entry would be told twice.
    if (Listener && std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end())
        FListeners.push_back(Listener);
}

void TStrategy::RemoveReportListener(IStrategyListener* Listener)
{
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), Listener), FListeners.end());
}

// Positions for the rules -----------------------------------------------------------------

double TStrategy::GetEntryPrice(int Position, int Back) const
{
    // Position 0 stands for the current position, not for the first one. Back counts towards older
    // positions: with 5 as the current one, Back 1 reads position 4. An index outside the list
    // gives 0.
    const int index = (Position == 0 ? FCurrentPosition : Position) - Back;
    if (index < 0 || index >= GetPositionCount())
        return 0;
    return FPositions[static_cast<size_t>(index)].EntryPrice;
}

double TStrategy::GetPositionRunup(int Position, int Back) const
{
    const int index = (Position == 0 ? FCurrentPosition : Position) - Back;
    if (index < 0 || index >= GetPositionCount())
        return 0;
    return FPositions[static_cast<size_t>(index)].Runup;
}

bool TStrategy::GetPosition(int Index, TStrategyPosition& Record) const
{
    if (Index < 0 || Index >= GetPositionCount())
        return false;
    Record = FPositions[static_cast<size_t>(Index)];
    return true;
}

double TStrategy::GetTimeInMarketPercent() const
{
    TMainChart* series = PriceSeries();
    const int count = series ? series->GetBarCount() : 0;
    if (count == 0)
        return 0;
    return Figures().TimeInMarketPercent(series->GetDate(0), series->GetDate(count - 1), true);
}

int TStrategy::FindEventByDate(TDateTime Date) const
{
    // The binary search needs the events in date order. It finds the first event on or after Date,
    // or the size of the list when all are earlier.
    const auto it = std::lower_bound(FEvents.begin(), FEvents.end(), Date,
                                     [](const TTradeEvent& e, TDateTime d) { return e.Date < d; });
    return static_cast<int>(it - FEvents.begin());
}

bool TStrategy::FindEventAtDate(TDateTime Date, TTradeEvent& Event) const
{
    for (const TTradeEvent& e : FEvents)
        if (e.Date == Date) {
            Event = e;
            return true;
        }
    return false;
}

bool TStrategy::IsEmptyBar(int Bar) const
{
    const TDateTime date = GetDate(Bar);
    const int i = FindEventByDate(date);
    // The size is checked first because the search may point past the last event; the date is
    // compared because it may have found a later one.
    return i >= static_cast<int>(FEvents.size()) || FEvents[static_cast<size_t>(i)].Date != date;
}

// Signs and names ---------------------------------------------------------------------------

namespace {
// Fixes the order shared by the names in EventTypeName and the characters in FSigns; all three
// must change together.
int SignIndex(TTradeEventType Type)
{
    switch (Type) {
    case etBuy: return 0;
    case etSell: return 1;
    case etExitLong: return 2;
    default: return 3;
    }
}
} // namespace

QString TStrategy::EventTypeName(TTradeEventType Type)
{
    static const char* const names[] = {"Buy", "Sell", "Exit Long", "Exit Short"};
    return QString::fromLatin1(names[SignIndex(Type)]);
}

void TStrategy::SetSigns(const QString& Value)
{
    if (FSigns.size() == 4)
        FSigns = Value;
}

void TStrategy::SetSign(TTradeEventType Type, QChar Sign)
{
    // A shorter string is filled with spaces first, so that the index below exists.
    while (FSigns.size() < 4)
        FSigns += QLatin1Char(' ');
    FSigns[SignIndex(Type)] = Sign;
}

QChar TStrategy::GetSign(TTradeEventType Type) const
{
    const int i = SignIndex(Type);
    return i < FSigns.size() ? FSigns[i] : QChar(' ');
}

// Streaming ---------------------------------------------------------------------------------

void TStrategy::GetChildren(std::vector<QObject*>& Children)
{
    // Passed on in list order, which is the order the rules are asked in.
    for (TChartIndicator* r : FRules)
        Children.push_back(r);
}

const QMetaObject* TStrategy::ChildClass() const
{
    return &TChartIndicator::staticMetaObject;
}

bool TStrategy::TakesChild(const QMetaObject& Class) const
{
    // Only the classes offered as strategy rules: shown for strategies and
    // reporting trade events. A class that serves named studies (a Java
    // rule) is asked by name, which the stream gives only after its class.
    const TChartIndicatorClass* cls = FindIndicatorClass(Class.className());
    // The class found by name must be the very one asked about, not another of the same name.
    return cls && cls->MetaObject == &Class &&
           (cls->ServesNames ||
            ((cls->Visibility(QString()) & pvStrategy) && cls->SupportedEvents(QString()) != TTradeEventTypes()));
}

void TStrategy::Loaded()
{
    TAnalisysTool::Loaded();
    for (QObject* child : children())
        if (auto* rule = qobject_cast<TChartIndicator*>(child))
            if (IndexOfRule(rule) < 0) {
                rule->SetSourcesStored(false);
                rule->SetWindowStored(false);
                FRules.push_back(rule);
            }
    if (TMainChart* series = PriceSeries())
        for (TChartIndicator* r : FRules) {
            r->SetSource(0, series);
            series->RemoveDependent(r);
        }
}

// Copies settings and rules by way of a memory stream. Source is written out before the rules here
// are deleted, and the strategy is not recalculated at the end.
void TStrategy::Assign(const TStrategy& Source)
{
    TMemoryStream data;
    {
        TWriter writer(data);
        writer.WriteRootComponent(const_cast<TStrategy*>(&Source));
    }
    while (!FRules.empty())
        DeleteRuleAt(GetRuleCount() - 1);
    // A stream leaves out the values equal to their implicit default (a
    // commission of 0, say): the settings start from a new strategy's, so
    // such a value is not left as this strategy held it.
    {
        const TStrategy fresh(nullptr);
        const QMetaObject& meta = staticMetaObject;
        // Starts at propertyOffset, so just the properties TStrategy itself declares are reset,
        // not inherited ones.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty p = meta.property(i);
            if (p.isStored() && p.isWritable())
                p.write(this, p.read(&fresh));
        }
    }
    // Reading brings in the name of Source, so the own name is kept aside and put back.
    const QString name = objectName();
    data.SetPosition(0);
    {
        TReader reader(data);
        reader.ReadRootComponent(this);
    }
    setObjectName(name);
    // A failure belonged to the old settings; clearing it lets Calculate run again.
    FFailed = false;
}

void TStrategy::WriteToStream(TStream& Stream)
{
    TWriter(Stream).WriteRootComponent(this);
}

void RegisterStrategyClass()
{
    RegisterClass<TStrategy>();
}
