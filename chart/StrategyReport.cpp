/*
 * Computes the figures of a back-test report from a list of positions. Each figure is a fresh pass
 * over the list, or is put together from other figures, so nothing is cached and a change to the
 * positions shows at the next call. The class keeps only a reference, so the list must outlive it.
 * Small predicates pick the positions by side and by kind of profit, and two of them differ on a
 * profit of exactly 0.
 */
#include "chart/StrategyReport.h"

#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>

double Round4(double Value)
{
    // 1.23456 becomes 12345.6, is rounded to 12346 and comes back as 1.2346.
    return static_cast<double>(Round(Value * 10000)) / 10000;
}

namespace {

bool OfSide(const TStrategyPosition& P, uint8_t Side)
{
    // Side 0 lets every position through.
    return Side == 0 || P.Side == Side;
}

// Kind of the counts: winning at profit >= 0.
bool OfKind(double Profit, uint8_t Kind)
{
    return Kind == 0 || (Kind == 1 ? Profit >= 0 : Profit < 0);
}

// Kind of the averages: winning only above 0.
bool OfAverageKind(double Profit, uint8_t Kind)
{
    return Kind == 0 || (Kind == 1 ? Profit > 0 : Profit <= 0);
}

double FieldOf(const TStrategyPosition& P, uint8_t Field)
{
    switch (Field) {
    case 1: return P.Runup;
    case 2: return P.Drawdown;
    case 3: return P.EntryEfficiency;
    case 4: return P.ExitEfficiency;
    case 5: return P.TotalEfficiency;
    default: return P.Profit;
    }
}

// Run-up and drawdown are figures of open positions too.
bool CountsForField(const TStrategyPosition& P, uint8_t Field)
{
    // The efficiencies and the profit wait for the exit, so an open position is left out of them.
    return P.Closed || Field == 1 || Field == 2;
}

} // namespace

double TStrategyFigures::NetProfit(uint8_t Side) const
{
    double sum = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side))
            sum += p.Profit;
    return sum;
}

double TStrategyFigures::GrossProfit(uint8_t Side) const
{
    double sum = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side) && p.Profit >= 0)
            sum += p.Profit;
    return sum;
}

double TStrategyFigures::GrossLoss(uint8_t Side) const
{
    double sum = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side) && p.Profit < 0)
            sum += p.Profit;
    return sum;
}

int TStrategyFigures::TradeCount(uint8_t Side) const
{
    return TradeCountOfKind(0, Side);
}

int TStrategyFigures::TradeCountOfKind(uint8_t Kind, uint8_t Side) const
{
    int n = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side) && OfKind(p.Profit, Kind))
            ++n;
    return n;
}

double TStrategyFigures::LargestTrade(uint8_t Kind, uint8_t Side) const
{
    double best = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side)) {
            // The search starts from 0, so a kind without a matching trade gives 0, and so does
            // kind 0, which neither branch handles.
            if (Kind == 1 && p.Profit > best)
                best = p.Profit;
            else if (Kind == 2 && p.Profit < best)
                best = p.Profit;
        }
    return best;
}

double TStrategyFigures::AverageTrade(uint8_t Kind, uint8_t Side) const
{
    double sum = 0;
    int n = 0;
    for (const TStrategyPosition& p : FPositions)
        if (p.Closed && OfSide(p, Side) && OfAverageKind(p.Profit, Kind)) {
            sum += p.Profit;
            ++n;
        }
    return n == 0 ? 0 : Round4(sum / n);
}

int TStrategyFigures::MaxConsecutive(uint8_t Kind, uint8_t Side) const
{
    int best = 0, run = 0;
    // Positions of the other side neither extend nor end a run of one side.
    for (const TStrategyPosition& p : FPositions) {
        if (!OfSide(p, Side))
            continue;
        // An open position of the wanted side ends the run just as a trade of the other kind does.
        if (p.Closed && OfKind(p.Profit, Kind))
            best = std::max(best, ++run);
        else
            run = 0;
    }
    return best;
}

double TStrategyFigures::ProfitFactor(uint8_t Side) const
{
    const double loss = GrossLoss(Side);
    // GrossLoss is 0 or negative, so the ratio needs fabs to come out positive. Without any loss
    // there is nothing to divide by and the factor is 0, not infinity.
    return loss == 0 ? 0 : std::fabs(GrossProfit(Side) / loss);
}

double TStrategyFigures::PercentProfitable(uint8_t Side) const
{
    const int all = TradeCount(Side);
    // A trade that breaks even counts as profitable here, because kind 1 of the counts includes 0.
    return all == 0 ? 0 : 100.0 * TradeCountOfKind(1, Side) / all;
}

double TStrategyFigures::AverageTradeProfit(uint8_t Side) const
{
    const int all = TradeCount(Side);
    return all == 0 ? 0 : Round4(NetProfit(Side) / all);
}

double TStrategyFigures::AdjustedGrossProfit(uint8_t Side) const
{
    const int n = TradeCountOfKind(1, Side);
    if (n == 0)
        return 0;
    // Takes the square root of the count off the number of winners: 4 winners earning 400 count as
    // 2 at the average of 100, which gives 200. A single winner gives 0.
    return Round4((n - std::sqrt(static_cast<double>(n))) * (GrossProfit(Side) / n));
}

double TStrategyFigures::AdjustedGrossLoss(uint8_t Side) const
{
    const int n = TradeCountOfKind(2, Side);
    if (n == 0)
        return 0;
    // Here the square root is added, which makes the loss larger: 4 losers with -200 count as 6 at
    // -50, which gives -300.
    return Round4((n + std::sqrt(static_cast<double>(n))) * (GrossLoss(Side) / n));
}

double TStrategyFigures::MaxDrawdown(uint8_t Side, uint8_t Kind, TDateTime& Date) const
{
    double worst = 0;
    for (const TStrategyPosition& p : FPositions)
        if (OfSide(p, Side) && OfKind(p.Profit, Kind)) {
            // Rounding comes before the comparison, so drawdowns equal to 4 decimals tie, and the
            // earliest position in the list keeps its date.
            const double d = Round4(p.Drawdown);
            if (d < worst) {
                worst = d;
                Date = p.DrawdownDate;
            }
        }
    return worst;
}

double TStrategyFigures::MaxRunup(uint8_t Side, TDateTime& Date) const
{
    double best = 0;
    // Date is set only together with a run-up above 0 and is otherwise left as the caller passed
    // it.
    for (const TStrategyPosition& p : FPositions)
        if (OfSide(p, Side) && p.Runup > best) {
            best = p.Runup;
            Date = p.RunupDate;
        }
    return best;
}

double TStrategyFigures::OpenPositionProfit(uint8_t Side) const
{
    if (FPositions.empty())
        return 0;
    // Only the last position is looked at, so an open one earlier in the list is not reported.
    const TStrategyPosition& last = FPositions.back();
    return !last.Closed && OfSide(last, Side) ? Round4(last.Profit) : 0;
}

double TStrategyFigures::StdDeviation(uint8_t Field, uint8_t Side, uint8_t Kind) const
{
    // Two passes: the mean first, then the squared deviations (stable for
    // large profits with a small spread).
    double sum = 0;
    int n = 0;
    // Kind is tested against the profit even when another field is measured. The second pass must
    // use the same filter, or the mean and n would belong to other positions.
    for (const TStrategyPosition& p : FPositions)
        if (CountsForField(p, Field) && OfSide(p, Side) && OfAverageKind(p.Profit, Kind)) {
            sum += FieldOf(p, Field);
            ++n;
        }
    if (n < 2)
        return 0;
    const double mean = sum / n;
    double squares = 0;
    for (const TStrategyPosition& p : FPositions)
        if (CountsForField(p, Field) && OfSide(p, Side) && OfAverageKind(p.Profit, Kind)) {
            const double d = FieldOf(p, Field) - mean;
            squares += d * d;
        }
    // Divides by n - 1, as for a sample, which is why fewer than two values return 0 above.
    // Profits of 10, 20 and 30 have squares summing to 200, so the result is 10.
    return Round4(std::sqrt(squares / (n - 1)));
}

double TStrategyFigures::AverageOfField(uint8_t Field, uint8_t Side) const
{
    double sum = 0;
    int n = 0;
    for (const TStrategyPosition& p : FPositions)
        if (CountsForField(p, Field) && OfSide(p, Side)) {
            // Here each value is rounded before it is added and the average itself is not, unlike
            // in AverageTrade.
            sum += Round4(FieldOf(p, Field));
            ++n;
        }
    return n == 0 ? 0 : sum / n;
}

double TStrategyFigures::OutlierProfit(uint8_t Kind, int& Count) const
{
    const double a = Round4(AverageTrade(0, 0));
    const double d = 3 * Round4(StdDeviation(0, 0, 0));
    double sum = 0;
    Count = 0;
    for (const TStrategyPosition& p : FPositions) {
        // With an average of 50 and a deviation of 20 the limits are 110 and -10, and a profit
        // exactly on a limit is an outlier. Kind 1 takes the high side, kind 2 the low side and
        // other kinds both.
        const bool high = p.Profit >= a + d, low = p.Profit <= a - d;
        if (Kind == 1 ? high : Kind == 2 ? low : high || low) {
            sum += p.Profit;
            ++Count;
        }
    }
    return sum;
}

double TStrategyFigures::TimeInMarketPercent(TDateTime FirstDate, TDateTime LastDate, bool HasBars) const
{
    // A series of one bar spans no time: nothing to divide by.
    if (!HasBars || LastDate <= FirstDate)
        return 0;
    double inMarket = 0;
    // A position still open is counted up to the last bar. Over 100 days, a closed trade of 10
    // days and one open for the last 20 give 30 percent. Positions that overlap are added up
    // separately, so the result can pass 100.
    for (const TStrategyPosition& p : FPositions)
        inMarket += (p.Closed ? p.ExitDate : LastDate) - p.EntryDate;
    return inMarket / (LastDate - FirstDate) * 100;
}
