#!/usr/bin/env python3
"""Reference values for the extended study tables (ExtendedStudyCalcsTest.cpp).

Written from the definitions, independently of the C++ code: plain loops,
None for a missing value. Run it and paste the printed rows into the test.
"""
import math

NaN = None

# Twelve daily bars of the first source (dates 1..12, day 5 and day 9 absent
# from the second source), and a second source of nine bars that starts two
# days earlier and ends on the same day.
DATES0 = [45000 + d for d in range(1, 13)]
O = [10.0, 10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4]
H = [10.6, 11.0, 11.2, 11.3, 11.9, 12.0, 12.2, 12.8, 12.9, 12.5, 12.6, 12.9]
L = [9.8, 10.2, 10.5, 10.4, 11.0, 11.3, 11.2, 11.9, 12.0, 11.7, 11.6, 12.1]
C = [10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4, 12.7]
V = [1000, 1200, 900, 1500, 1600, 800, 1100, 1300, 1250, 700, 950, 1400]

DATES1 = [45000 + d for d in [-1, 0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12]]
C1 = [5.0, 5.5, 6.0, 6.5, 6.2, 5.8, 0.0, 6.1, 6.4, 6.6, 6.3, 6.9]
V1 = [300, 350, 400, 420, 380, 500, 450, 0, 410, 390, 370, 360]


def paired(values1):
    by_date = dict(zip(DATES1, values1))
    return [by_date.get(d) for d in DATES0]


def sma(x, n):
    """Mean of the last n values of a run of present values."""
    out, run = [], []
    for v in x:
        if v is None:
            run = []
            out.append(None)
            continue
        run.append(v)
        out.append(sum(run[-n:]) / n if len(run) >= n else None)
    return out


def ema(x, n):
    """Seed: the first present value of a run; first output at the n-th."""
    a = 2 / (n + 1)
    out, e, k = [], None, 0
    for v in x:
        if v is None:
            e, k = None, 0
            out.append(None)
            continue
        e = v if e is None else e + a * (v - e)
        k += 1
        out.append(e if k >= n else None)
    return out


def sub(a, b):
    return [None if x is None or y is None else x - y for x, y in zip(a, b)]


def keltner(price, length, const):
    tr, mid, up, lo = [], [], [], []
    for i in range(len(price)):
        tr.append(H[i] - L[i] if i == 0 else max(H[i], C[i - 1]) - min(L[i], C[i - 1]))
        w = range(max(0, i - length + 1), i + 1)
        m = sum(price[k] for k in w) / len(w)
        t = sum(tr[k] for k in w) / len(w)
        mid.append(m), up.append(m + const * t), lo.append(m - const * t)
    return mid, up, lo


def arms(adv_issues, adv_volume, dec_issues, dec_volume):
    out = []
    for a, b, d, c in zip(adv_issues, adv_volume, dec_issues, dec_volume):
        if None in (a, b, c, d) or b == 0 or c == 0 or d == 0:
            out.append(None)
        else:
            out.append((a / d) / (b / c))
    return out


def compare(a, b, op):
    out = []
    for x, y in zip(a, b):
        if x is None or y is None or (op == '/' and y == 0):
            out.append(None)
        else:
            out.append({'-': lambda: x - y, '/': lambda: x / y, '+': lambda: x + y, '*': lambda: x * y}[op]())
    return out


def row(name, xs):
    cells = ', '.join('M' if x is None else repr(round(x, 12)) for x in xs)
    print(f'    // {name}\n    {{{cells}}},')


c1 = paired(C1)
v1 = paired(V1)
print('paired dates:', [None if c is None else 1 for c in c1])
row('paired close of source 1', c1)
row('CRS "-"', compare(C, c1, '-'))
row('CRS "/"', compare(C, c1, '/'))
row('Arms index (close and volume of both)', arms(C, V, c1, v1))
row('Arms average (2)', sma(arms(C, V, c1, v1), 2))
mc_net = sub(C, c1)
row('McClellan (fast 2, slow 3)', sub(ema(mc_net, 2), ema(mc_net, 3)))
mid, up, lo = keltner(C, 3, 1.5)
row('Keltner mid (3)', mid)
row('Keltner upper (3, 1.5)', up)
row('Keltner lower (3, 1.5)', lo)
p = (H[10] + L[10] + C[10]) / 3
row('Pivot of bar 10: P R1 S1 R2 S2', [p, 2 * p - L[10], 2 * p - H[10], p + H[10] - L[10], p - (H[10] - L[10])])
row('Volume oscillator (2, 3)', [None if i < 1 or f is None or s0 is None else f - s
                                 for i, (f, s, s0) in enumerate(zip(sma(V, 2), sma(V, 3), [None] + sma(V, 3)))])
wc = [(2 * c + h + l) / 4 for h, l, c in zip(H, L, C)]
row('Weighted close (3)', [None if i < 3 else v for i, v in enumerate(wc)])
row('Weighted close average (3)', [None if i < 3 else v for i, v in enumerate(sma(wc, 3))])
macd = sub(ema(C, 3), ema(C, 5))
sig = ema(macd, 2)
row('MACD (3, 5)', macd)
row('MACD signal (2)', sig)
row('MACD difference', sub(macd, sig))
