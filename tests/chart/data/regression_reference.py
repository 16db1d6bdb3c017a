"""Reference values of the regression channels, computed independently.

Reads a JSON object from the file named by the first argument: "bars" (per
bar [high, low, close], null for a missing value) and "cases" (each [first
bar, last bar, field, units], field 1 high, 3 close). For each case prints the
least-squares line at the two bars (numpy), the sample standard deviation of
the prices times units, the standard error times units (statistics), and the
largest distance of a high or low from the line (Raff).
"""
import json
import math
import statistics
import sys

import numpy as np

data = json.load(open(sys.argv[1]))
bars = data["bars"]
out = []
for first, last, field, units in data["cases"]:
    lo, hi = min(first, last), max(first, last)
    column = {1: 0, 2: 1, 3: 2}[field]
    xs = [i for i in range(lo, hi + 1) if bars[i][column] is not None]
    ys = [bars[i][column] for i in xs]
    slope, intercept = np.polyfit(np.array(xs, dtype=float), np.array(ys, dtype=float), 1)
    check = statistics.linear_regression(xs, ys)
    assert math.isclose(check.slope, slope, rel_tol=1e-9, abs_tol=1e-12)
    line = lambda i: intercept + slope * i
    sd = statistics.stdev(ys) * units
    se = statistics.stdev(ys) / math.sqrt(len(ys)) * units
    raff = max(
        max(abs(bars[i][0] - line(i)), abs(bars[i][1] - line(i)))
        for i in range(lo, hi + 1)
        if bars[i][0] is not None and bars[i][1] is not None
    )
    out.append([line(first), line(last), sd, se, raff])
print(json.dumps(out))
