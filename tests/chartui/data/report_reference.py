"""Figures of the back-test report computed on their own from a list of
positions given as JSON on stdin; prints one "caption<TAB>value" line per
figure, in page order (summary, analysis, win/loss)."""
import json
import math
import sys

import numpy as np

data = json.load(sys.stdin)
P = data["positions"]
PIM = data["percentInMarket"]
INITIAL = data["initialAmount"]
out = []


def r4(v):
    return round(v * 10000) / 10000


def money(v):
    return "%12.2f" % v


def pct(v):
    return "%3.2f%%" % v


def ratio(v):
    return "%3.2f" % v


def plain(v):
    return "%.12g" % v


def div(a, b, fmt, scale=1.0):
    return "N/A" if b == 0 else fmt(a / b * scale)


def emit(*pairs):
    for i in range(0, len(pairs), 2):
        out.append((pairs[i], pairs[i + 1]))


def side_ok(p, s):
    return s == 0 or p["side"] == s


def closed(s):
    return [p for p in P if p["closed"] and side_ok(p, s)]


def profits(s, pred=lambda v: True):
    return [p["profit"] for p in closed(s) if pred(p["profit"])]


def avg_kind(s, kind):
    # averages count a zero profit as losing
    vals = profits(s, [lambda v: True, lambda v: v > 0, lambda v: v <= 0][kind])
    return r4(np.mean(vals)) if vals else 0.0


FIELDS = ["profit", "runup", "drawdown", "entryEff", "exitEff", "totalEff"]


def field_values(field, s, kind=0):
    kinds = [lambda v: True, lambda v: v > 0, lambda v: v <= 0]
    return [p[FIELDS[field]] for p in P
            if (p["closed"] or field in (1, 2)) and side_ok(p, s) and kinds[kind](p["profit"])]


def stdev(field, s, kind):
    vals = field_values(field, s, kind)
    return r4(float(np.std(vals, ddof=1))) if len(vals) >= 2 else 0.0


def avg_field(field, s):
    vals = [r4(v) for v in field_values(field, s)]
    return sum(vals) / len(vals) if vals else 0.0


def max_consec(s, win):
    best = run = 0
    for p in (p for p in P if side_ok(p, s)):  # the other side's trades do not break a run
        if p["closed"] and ((p["profit"] >= 0) == win):
            run += 1
            best = max(best, run)
        else:
            run = 0
    return best


def max_drawdown(s):
    worst, date = 0.0, 0.0
    for p in P:
        if side_ok(p, s) and r4(p["drawdown"]) < worst:
            worst, date = r4(p["drawdown"]), p["drawdownDate"]
    return worst, date


def open_pl(s):
    last = P[-1] if P else None
    return r4(last["profit"]) if last and not last["closed"] and side_ok(last, s) else 0.0


def date_text(d):
    # days since 30 December 1899 to dd/mm/yyyy
    import datetime
    day = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(d))
    return day.strftime("%d/%m/%Y")


for s, title in enumerate(["All", "Long", "Short"]):
    np_ = sum(profits(s))
    gp = sum(profits(s, lambda v: v >= 0))
    gl = sum(profits(s, lambda v: v < 0))
    n = len(profits(s))
    wins = len(profits(s, lambda v: v >= 0))
    aw, al = avg_kind(s, 1), avg_kind(s, 2)
    emit("Total Net Profit", money(np_), "Open position P/L", money(open_pl(s)))
    emit("Gross loss", money(gl), "Gross profit", money(gp))
    emit("Total # of trades", str(n), "Percent profitable", pct(100.0 * wins / n if n else 0))
    emit("Number winning trades", str(wins), "Number losing trades", str(n - wins))
    emit("Largest winning trade", money(max([0.0] + profits(s))),
         "Largest losing trade", money(min([0.0] + profits(s))))
    emit("Average winning trade", money(aw), "Average losing trade", money(al))
    emit("Ratio avg win/avg loss", div(aw, abs(al), ratio),
         "Avg trade (win & loss)", money(r4(np_ / n) if n else 0))
    emit("Max consec winners", str(max_consec(s, True)), "Max consec losers", str(max_consec(s, False)))
    emit("Profit factor", div(gp, abs(gl), ratio), "Max intraday drawdown", money(max_drawdown(s)[0]))

np0 = sum(profits(0))
gp0 = sum(profits(0, lambda v: v >= 0))
gl0 = sum(profits(0, lambda v: v < 0))
nw = len(profits(0, lambda v: v >= 0))
nl = len(profits(0, lambda v: v < 0))
agp = r4((nw - math.sqrt(nw)) * (gp0 / nw)) if nw else 0.0
agl = r4((nl + math.sqrt(nl)) * (gl0 / nl)) if nl else 0.0
anp = agp + agl
mdd_value, mdd_date = max_drawdown(0)
mdd = abs(mdd_value)
ad = avg_field(2, 0)
ll = abs(min([0.0] + profits(0)))
at = avg_kind(0, 0)
sd = stdev(0, 0, 0)


def outliers(kind):
    a, d = r4(at), 3 * r4(sd)
    total, count = 0.0, 0
    for p in P:
        high, low = p["profit"] >= a + d, p["profit"] <= a - d
        if [high or low, high, low][kind]:
            total += p["profit"]
            count += 1
    return total, count


snp = np0 - outliers(0)[0]
opp = open_pl(0)
aw0, al0 = avg_kind(0, 1), avg_kind(0, 2)
emit("Net Profit", money(np0), "Open position P/L", plain(opp))
emit("Gross profit", money(gp0), "Interest earned", "0")
emit("Gross loss", money(gl0), "Commission paid", "0")
n0 = len(profits(0))
emit("Percent profitable", pct(100.0 * nw / n0 if n0 else 0), "Profit factor", div(gp0, abs(gl0), ratio))
emit("Ratio avg win/avg loss", div(aw0, abs(al0), ratio), "Adjusted profit factor", div(agp, abs(agl), ratio))
emit("Annual rate of return", "\u2014", "Sharpe ratio", "\u2014")
emit("Return on initial capital", div(np0, INITIAL, pct, 100), "Return retracemetn ratio", "\u2014")
emit("Return on max drawdown", div(np0, mdd, pct, 100), "K-Ratio", "\u2014")
emit("Buy/Hold return", "\u2014", "RINA index", div(snp, abs(ad) * PIM, money, 100))
emit("Cumulative return", div(abs(P[0]["entryPrice"]), np0 + opp, pct, 100) if P else pct(0),
     "Percent in the market", pct(PIM))
emit("Adjusted net profit", money(anp), "Select net profit", money(snp))
emit("Adjusted gross profit", money(agp), "Select gross profit", money(gp0 - outliers(1)[0]))
emit("Adjusted gross lost", money(agl), "Select gross lost", money(gl0 + outliers(2)[0]))
emit("Number of total trades", str(n0))
emit("Average trade", plain(at), "Avg trade \u00b1 STDEV", ("%12.4f/%-12.4f" % (at + sd, at - sd)).strip())
emit("Std. deviation", plain(sd), "Coefficient of variation", div(sd, at, pct, 100))
ar, sr = avg_field(1, 0), stdev(1, 0, 0)
best, best_date = 0.0, 0.0
for p in P:
    if p["runup"] > best:
        best, best_date = p["runup"], p["runupDate"]
emit("Maximum run-up", plain(best), "Max. Run-up date", date_text(best_date))
emit("Average run-up", money(ar), "Avg run-up \u00b1 STDEV", ("%12.4f/%-12.4f" % (ar + sr, ar - sr)).strip())
emit("Std. deviation", plain(sr), "Coefficient of variation", div(sr, ar, pct, 100))
sdd = stdev(2, 0, 0)
emit("Maximum drawdown", plain(mdd_value), "Max. Drawdown date", date_text(mdd_date))
emit("Average drawdown", money(ad), "Avg drawdown \u00b1 STDEV", ("%12.4f/%-12.4f" % (ad + sdd, ad - sdd)).strip())
emit("Std. deviation", plain(sdd), "Coefficient of variation", div(sdd, abs(ad), pct, 100))
emit("Net profit/Largest loss", div(np0, ll, ratio), "Net profit/Max drawdown", div(np0, mdd, ratio))
emit("Adj net profit/Largest loss", div(anp, ll, ratio), "Adj net profit/Max drawdown", div(anp, mdd, ratio))
for kind, (c1, c2) in [(1, ("Posintive outliers (count)", "Posintive outliers (amount)")),
                       (2, ("Negative outliers (count)", "Negative outliers (amount)")),
                       (0, ("Total outliers (count)", "Total outliers (amount)"))]:
    total, count = outliers(kind)
    emit(c1, str(count), c2, plain(r4(total)))
for name, field in [("total", 5), ("entry", 3), ("exit", 4)]:
    a, d = avg_field(field, 0), stdev(field, 0, 0)
    emit("Average %s efficiency" % name, pct(a * 100), "Avg %s eff. \u00b1 STDEV" % name,
         ("%3.2f%%/%-3.2f%%" % ((a + d) * 100, (a - d) * 100)).strip())
    emit("Std. deviation", pct(d * 100), "Coefficient of variation", div(d, a, pct, 100))

sw, sl = stdev(0, 0, 1), stdev(0, 0, 2)
emit("Number of winning trades", str(nw))
emit("Average winning trade", money(aw0), "Avg winning trade \u00b1 STDEV",
     ("%3.2f/%-3.2f" % (aw0 + sw, aw0 - sw)).strip())
emit("Std. deviation", money(sw), "Coefficient of variation", div(sw, aw0, pct, 100))
largest = max([0.0] + profits(0))
emit("Largest profit", money(largest), "% of net profit", div(largest, np0, pct, 100))
emit("Number of losing trades", str(nl))
emit("Average losing trade", money(al0), "Avg losing trade \u00b1 STDEV",
     ("%3.2f/%-3.2f" % (al0 + sl, al0 - sl)).strip())
emit("Std. deviation", money(sl), "Coefficient of variation", div(sl, al0, lambda v: pct(abs(v)), 100))
loss = min([0.0] + profits(0))
emit("Largest loss", money(loss), "% of net profit", div(loss, np0, lambda v: pct(abs(v)), 100))

sys.stdout.write("".join("%s\t%s\n" % pair for pair in out))
