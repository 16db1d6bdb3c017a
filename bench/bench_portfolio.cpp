// Replaying a paper portfolio's journal: 10,000 and 100,000 transactions
// over 1,000 symbols (target: linear, 100,000 within 11x of 10,000), beside
// the same replay over plain structures (a hash map of tranche queues).
#include "marketui/PortfolioModel.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times two replays of one synthetic journal at the same two sizes. Journal builds the
// transactions on first use, outside the timed loops, and both benchmarks read that same list. One
// has TPortfolio recalculate from it; the other walks it by hand, keeping a cash total and a queue
// of open buy quantities per symbol.
constexpr int Symbols = 1000;

// Per symbol a round of buys and partial sells; a deposit every 100 entries.
TTransactions& Journal(int count)
{
    static std::unordered_map<int, std::unique_ptr<TTransactions>> made;
    // Callers get the object behind the pointer, so their references stay good when another count
    // makes the map grow.
    auto& j = made[count];
    if (j)
        return *j;
    j = std::make_unique<TTransactions>();
    for (int i = 0; i < count; ++i) {
        TTransaction* t = j->Add();
        // Since 100 divides Symbols, deposits take the turns of symbols 0, 100 up to 900, which
        // leaves 990 that trade.
        if (i % 100 == 0) {
            t->Kind = TTransaction::tkAddCash;
            t->Quantity = 1000;
            continue;
        }
        const int symbol = i % Symbols, round = i / Symbols;
        t->Ident = QString("S%1").arg(symbol);
        t->DataFeed = "{FEED}";
        // Entry 3005 is symbol 5 in round 3, a sale of 150 after three buys of 100. Every four
        // rounds add 150, so no sale exceeds the holding.
        t->Kind = round % 4 == 3 ? TTransaction::tkSell : TTransaction::tkBuy;
        t->Quantity = t->Kind == TTransaction::tkSell ? 150 : 100;
        t->Price = 10 + round % 7;
        t->Commission = 1;
    }
    return *j;
}

void BM_PortfolioReplay(benchmark::State& state)
{
    TPortfolio portfolio;
    portfolio.SetTransactions(Journal(int(state.range(0))));
    for (auto _ : state) {
        portfolio.Recalculate();
        benchmark::DoNotOptimize(portfolio.Cash());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PortfolioReplay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: the same rules over a map of plain tranche queues.
void BM_PlainReplay(benchmark::State& state)
{
    const TTransactions& j = Journal(int(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so that each iteration replays from nothing; filling and
        // freeing the map are timed too.
        std::unordered_map<std::string, std::deque<double>> positions;
        double cash = 0;
        for (int i = 0; i < j.Count(); ++i) {
            const TTransaction* t = j.GetItem(i);
            if (IsCashKind(t->Kind)) {
                cash += t->Kind == TTransaction::tkAddCash ? t->Quantity : -t->Quantity;
                continue;
            }
            auto& tranches = positions[(t->DataFeed + '|' + t->Ident).toStdString()];
            if (t->Kind == TTransaction::tkBuy) {
                tranches.push_back(t->Quantity);
                cash -= t->GetTotal();
                continue;
            }
            double rest = t->Quantity;
            // Oldest tranche first: 150 against 100, 100, 100 pops the first and cuts the second
            // to 50. A tranche equal to the rest is popped, and the zero rest ends the loop.
            while (!tranches.empty() && rest > 0) {
                if (tranches.front() > rest) {
                    tranches.front() -= rest;
                    break;
                }
                rest -= tranches.front();
                tranches.pop_front();
            }
            cash += t->GetTotal();
        }
        benchmark::DoNotOptimize(cash);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainReplay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
