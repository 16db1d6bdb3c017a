#!/usr/bin/env python3
"""An independent back-test of two strategies, written from the rules'
definitions, for comparison with the chart engine's.

Usage: backtest_reference.py BARS.csv
BARS.csv: one bar a line, "date,open,high,low,close".
Prints JSON: for each strategy its events [date, type, price], its positions
and every report figure, keyed "Name/arguments".

Strategy "long": channel breakout entry (20 bars, 2 closes, buy only, on the
close) and a fixed-bar exit after 10 bars; no costs, point value 1.
Strategy "both": intrabar channel breakout (20 bars, both sides, stop
orders), a 5-bar trailing stop and a stop loss of 300 in money; point value
50, commission 4 a fill, slippage 0.02% of a fill's value.
"""
import csv
import json
import math
import sys

import numpy as np

BUY, SELL, EXIT_LONG, EXIT_SHORT = 1, 2, 4, 8
MAX_BARS_BACK = 30


def round4(x):
    return round(x * 10000) / 10000


def window(values, period, pick):
    """pick (max or min) of the period values ending at each bar; None before."""
    out = [None] * len(values)
    for i in range(period - 1, len(values)):
        out[i] = pick(values[i - period + 1:i + 1])
    return out


def stop_fill(kind, level, o, h, l):
    """A stop order: buying when the high reaches the level, at the level or a
    gapped open above it; selling mirrored. None when not reached."""
    if level is None:
        return None
    if kind in (BUY, EXIT_SHORT):
        return max(level, o) if h >= level else None
    return min(level, o) if l <= level else None


class Backtest:
    def __init__(self, bars, point_value=1.0, commission=0.0, slippage_pct=0.0):
        self.d, self.o, self.h, self.l, self.c = bars
        self.pv = point_value
        self.commission = commission
        self.slippage_pct = slippage_pct
        self.side = 0
        self.entry_bar = 0
        self.events = []
        self.positions = []

    def fill_cost(self, price):
        return self.commission + price * self.pv * self.slippage_pct / 100

    def can_trade(self, kind):
        return {0: (BUY, SELL), 1: (SELL, EXIT_LONG), 2: (BUY, EXIT_SHORT)}[self.side].__contains__(kind)

    def open(self, date, kind, price):
        self.positions.append(dict(side=1 if kind == BUY else 2, entry_date=date, exit_date=0.0, entry=price,
                                   exit=0.0, hh=price, ll=price, closed=False, runup=0.0, runup_date=0.0,
                                   drawdown=0.0, drawdown_date=0.0, costs=self.fill_cost(price), eff=(0.0, 0.0, 0.0)))
        self.positions[-1]['profit'] = -self.positions[-1]['costs']
        self.side = self.positions[-1]['side']

    def close(self, date, price):
        p = self.positions[-1]
        p['exit_date'], p['exit'], p['closed'] = date, price, True
        p['hh'], p['ll'] = max(p['hh'], price), min(p['ll'], price)
        p['costs'] += self.fill_cost(price)
        move = price - p['entry'] if p['side'] == 1 else p['entry'] - price
        p['profit'] = move * self.pv - p['costs']
        r = p['hh'] - p['ll']
        if r != 0:
            if p['side'] == 1:
                p['eff'] = ((p['hh'] - p['entry']) / r, (price - p['ll']) / r, (price - p['entry']) / r)
            else:
                p['eff'] = ((p['entry'] - p['ll']) / r, (p['hh'] - price) / r, (p['entry'] - price) / r)
        self.side = 0

    def execute(self, bar, date, kind, price):
        self.events.append([date, kind, price])
        self.entry_bar = bar
        if self.side == 0:
            self.open(date, kind, price)
        elif (self.side == 1 and kind in (SELL, EXIT_LONG)) or (self.side == 2 and kind in (BUY, EXIT_SHORT)):
            self.close(date, price)
            if kind in (BUY, SELL):
                self.open(date, kind, price)

    def update(self, i):
        p = self.positions[-1]
        p['hh'] = max(p['hh'], self.h[i])
        p['ll'] = min(p['ll'], self.l[i])
        adverse = round4(p['ll'] - p['entry'] if p['side'] == 1 else p['entry'] - p['hh']) * self.pv
        if adverse < p['drawdown']:
            p['drawdown'], p['drawdown_date'] = adverse, self.d[i]
        move = self.c[i] - p['entry'] if p['side'] == 1 else p['entry'] - self.c[i]
        p['profit'] = move * self.pv - p['costs']
        if p['profit'] > p['runup']:
            p['runup'], p['runup_date'] = p['profit'], self.d[i]

    def run(self, rules):
        for i in range(len(self.c)):
            for rule in rules:
                signal = rule(self, i)
                if signal and self.can_trade(signal[1]) and i >= MAX_BARS_BACK:
                    self.execute(i, *signal)
            if self.side:
                self.update(i)
        return self


def long_only(bars):
    d, o, h, l, c = bars
    hh = window(h, 20, max)

    def breakout(bt, i):
        p = i - 1
        if i < 1 or 2 >= p:
            return None
        if all(hh[p - r - 1] is not None and c[p - r] > hh[p - r - 1] for r in range(2)):
            return d[p], BUY, c[p]
        return None

    def fixed_bar(bt, i):
        if i >= 1 and bt.side and i - bt.entry_bar == 10:
            return d[i - 1], EXIT_LONG if bt.side == 1 else EXIT_SHORT, c[i - 1]
        return None

    return Backtest(bars).run([breakout, fixed_bar])


def both_sides(bars):
    d, o, h, l, c = bars
    hh20, ll20 = window(h, 20, max), window(l, 20, min)
    hh5, ll5 = window(h, 5, max), window(l, 5, min)

    def intrabar(bt, i):
        if i < 1:
            return None
        p = i - 1
        reached = []
        for kind, level in ((BUY, hh20[p]), (SELL, ll20[p])):
            fill = stop_fill(kind, level, o[i], h[i], l[i])
            if fill is not None:
                reached.append((kind, level, fill))
        if not reached:
            return None
        chosen = reached[0]
        if len(reached) == 2 and abs(reached[1][1] - o[i]) < abs(reached[0][1] - o[i]):
            chosen = reached[1]
        return d[i], chosen[0], chosen[2]

    def exit_at(kind, level, i):
        fill = stop_fill(kind, level, o[i], h[i], l[i])
        return (d[i], kind, fill) if fill is not None else None

    def trailing(bt, i):
        if i < 1 or not bt.side:
            return None
        p = i - 1
        return exit_at(EXIT_LONG, ll5[p], i) if bt.side == 1 else exit_at(EXIT_SHORT, hh5[p], i)

    def stop_loss(bt, i):
        if i < 1 or not bt.side:
            return None
        entry = bt.positions[-1]['entry']
        offset = 300 / bt.pv
        return exit_at(EXIT_LONG, entry - offset, i) if bt.side == 1 else exit_at(EXIT_SHORT, entry + offset, i)

    return Backtest(bars, point_value=50, commission=4, slippage_pct=0.02).run([intrabar, trailing, stop_loss])


def figures(positions, first_date, last_date):
    """Every report figure, from the positions alone."""
    f = {}
    closed = [p for p in positions if p['closed']]

    def of_side(ps, side):
        return [p for p in ps if side == 0 or p['side'] == side]

    def of_kind(ps, kind):  # the counts' kinds: winning at profit >= 0
        return [p for p in ps if kind == 0 or (p['profit'] >= 0 if kind == 1 else p['profit'] < 0)]

    def of_avg_kind(ps, kind):  # the averages' kinds: winning above 0
        return [p for p in ps if kind == 0 or (p['profit'] > 0 if kind == 1 else p['profit'] <= 0)]

    field_of = {0: lambda p: p['profit'], 1: lambda p: p['runup'], 2: lambda p: p['drawdown'],
                3: lambda p: p['eff'][0], 4: lambda p: p['eff'][1], 5: lambda p: p['eff'][2]}
    for side in (0, 1, 2):
        cs = of_side(closed, side)
        profits = np.array([p['profit'] for p in cs])
        gross_profit = float(profits[profits >= 0].sum()) if len(cs) else 0.0
        gross_loss = float(profits[profits < 0].sum()) if len(cs) else 0.0
        f[f'NetProfit/{side}'] = float(profits.sum()) if len(cs) else 0.0
        f[f'GrossProfit/{side}'] = gross_profit
        f[f'GrossLoss/{side}'] = gross_loss
        f[f'TradeCount/{side}'] = len(cs)
        f[f'ProfitFactor/{side}'] = abs(gross_profit / gross_loss) if gross_loss != 0 else 0.0
        wins = len(of_kind(cs, 1))
        f[f'PercentProfitable/{side}'] = wins / len(cs) * 100 if cs else 0.0
        f[f'AverageTradeProfit/{side}'] = round4(f[f'NetProfit/{side}'] / len(cs)) if cs else 0.0
        losses = len(of_kind(cs, 2))
        f[f'AdjustedGrossProfit/{side}'] = round4((wins - math.sqrt(wins)) * (gross_profit / wins)) if wins else 0.0
        f[f'AdjustedGrossLoss/{side}'] = round4((losses + math.sqrt(losses)) * (gross_loss / losses)) if losses else 0.0
        last = positions[-1] if positions else None
        f[f'OpenPositionProfit/{side}'] = (round4(last['profit']) if last and not last['closed'] and
                                           (side == 0 or last['side'] == side) else 0.0)
        runups = [p for p in of_side(positions, side) if p['runup'] > 0]
        best = max(runups, key=lambda p: p['runup'], default=None)  # the first of equal ones
        f[f'MaxRunup/{side}'] = [best['runup'], best['runup_date']] if best else [0.0, None]
        for kind in (0, 1, 2):
            f[f'TradeCountOfKind/{kind}/{side}'] = len(of_kind(cs, kind))
            if kind:
                ps = [p['profit'] for p in cs]
                f[f'LargestTrade/{kind}/{side}'] = (max([x for x in ps if x > 0], default=0.0) if kind == 1 else
                                                    min([x for x in ps if x < 0], default=0.0))
            avg = [p['profit'] for p in of_avg_kind(cs, kind)]
            f[f'AverageTrade/{kind}/{side}'] = round4(float(np.mean(avg))) if avg else 0.0
            run = longest = 0
            for p in of_side(positions, side):  # the other side's trades do not break a run
                run = run + 1 if p['closed'] and of_kind([p], kind) else 0
                longest = max(longest, run)
            f[f'MaxConsecutive/{kind}/{side}'] = longest
            dds = [p for p in of_kind(of_side(positions, side), kind) if round4(p['drawdown']) < 0]
            worst = min(dds, key=lambda p: round4(p['drawdown']), default=None)
            f[f'MaxDrawdown/{side}/{kind}'] = [round4(worst['drawdown']), worst['drawdown_date']] if worst else [0.0,
                                                                                                            None]
            for field in range(6):
                pool = positions if field in (1, 2) else closed
                vals = [field_of[field](p) for p in of_avg_kind(of_side(pool, side), kind)]
                f[f'StdDeviation/{field}/{side}/{kind}'] = round4(float(np.std(vals, ddof=1))) if len(vals) >= 2 else 0.0
        for field in range(1, 6):
            pool = positions if field in (1, 2) else closed
            vals = [round4(field_of[field](p)) for p in of_side(pool, side)]
            f[f'AverageOfField/{field}/{side}'] = float(np.mean(vals)) if vals else 0.0
    a = round4(f['AverageTrade/0/0'])
    dev = 3 * round4(f['StdDeviation/0/0/0'])
    for kind in (0, 1, 2):
        hits = [p['profit'] for p in positions
                if (p['profit'] >= a + dev if kind == 1 else p['profit'] <= a - dev if kind == 2 else
                    p['profit'] >= a + dev or p['profit'] <= a - dev)]
        f[f'OutlierProfit/{kind}'] = [float(np.sum(hits)) if hits else 0.0, len(hits)]
    span = last_date - first_date
    spent = sum((p['exit_date'] if p['closed'] else last_date) - p['entry_date'] for p in positions)
    f['TimeInMarketPercent'] = spent / span * 100 if span > 0 else 0.0
    return f


def main():
    rows = [list(map(float, r)) for r in csv.reader(open(sys.argv[1]))]
    bars = tuple([r[k] for r in rows] for k in range(5))
    out = {}
    for name, test in (('long', long_only), ('both', both_sides)):
        bt = test(bars)
        out[name] = dict(events=bt.events,
                         positions=[[p['side'], p['entry_date'], p['entry'], p['exit_date'], p['exit'], p['profit'],
                                     p['runup'], p['drawdown']] for p in bt.positions],
                         figures=figures(bt.positions, bars[0][0], bars[0][-1]))
    json.dump(out, sys.stdout)


if __name__ == '__main__':
    main()
