#pragma once
// The positions a back-test books and the figures of its report, computed
// from the position records whenever they are asked.
//
// Filters: side 0 all positions, 1 long, 2 short; kind 0 all, 1 winning
// (profit >= 0), 2 losing (profit < 0) unless a figure says otherwise.
// Only closed positions count unless a figure says otherwise. "Rounded to
// 4 decimals" is Round4: ties to even.
#include "platform/DateTime.h"

#include <cstdint>
#include <vector>

// One position of a back-test; zero-filled when created.
struct TStrategyPosition {
    int Side = 0; // 1 long, 2 short
    TDateTime EntryDate = 0, ExitDate = 0;
    double EntryPrice = 0, ExitPrice = 0;
    // Over the bars of the position and its entry and exit fills.
    double HighestHigh = 0, LowestLow = 0;
    double AveragePrice = 0;
    bool Closed = false;
    double Runup = 0; // the best open profit reached
    TDateTime RunupDate = 0;
    double Drawdown = 0; // the worst adverse excursion, in money (<= 0)
    TDateTime DrawdownDate = 0;
    // The open profit while open, the realised profit once closed, both
    // net of the costs booked so far.
    double Profit = 0;
    double EntryEfficiency = 0, ExitEfficiency = 0, TotalEfficiency = 0;
    double Costs = 0;  // commission and slippage of the fills so far
    double Shares = 0; // the units the trade bought or sold
};

using TPositions = std::vector<TStrategyPosition>;

double Round4(double Value);

// The figures of the report over Positions.
class TStrategyFigures {
public:
    explicit TStrategyFigures(const TPositions& Positions) : FPositions(Positions) {}

    double NetProfit(uint8_t Side) const;
    double GrossProfit(uint8_t Side) const;
    double GrossLoss(uint8_t Side) const;
    int TradeCount(uint8_t Side) const;
    int TradeCountOfKind(uint8_t Kind, uint8_t Side) const;
    double LargestTrade(uint8_t Kind, uint8_t Side) const;
    // Here winning means profit > 0 and losing profit <= 0.
    double AverageTrade(uint8_t Kind, uint8_t Side) const;
    int MaxConsecutive(uint8_t Kind, uint8_t Side) const;
    double ProfitFactor(uint8_t Side) const;
    double PercentProfitable(uint8_t Side) const;
    double AverageTradeProfit(uint8_t Side) const;
    double AdjustedGrossProfit(uint8_t Side) const;
    double AdjustedGrossLoss(uint8_t Side) const;
    // Open positions count too; Date untouched when no drawdown is below 0.
    double MaxDrawdown(uint8_t Side, uint8_t Kind, TDateTime& Date) const;
    double MaxRunup(uint8_t Side, TDateTime& Date) const;
    double OpenPositionProfit(uint8_t Side) const;
    // Fields: 0 profit, 1 run-up, 2 drawdown, 3 entry, 4 exit, 5 total
    // efficiency. Kind as for AverageTrade.
    double StdDeviation(uint8_t Field, uint8_t Side, uint8_t Kind) const;
    double AverageOfField(uint8_t Field, uint8_t Side) const;
    double OutlierProfit(uint8_t Kind, int& Count) const;
    // FirstDate and LastDate: the first and last bar of the series; 0 when
    // the series spans no time.
    double TimeInMarketPercent(TDateTime FirstDate, TDateTime LastDate, bool HasBars) const;

private:
    const TPositions& FPositions;
};
