"""Reference dates of the time cycles on a chart of weekday bars.

Arguments: first-bar date, bar count, cycle start index, spacing, first
and last shown index. The weekday calendar is built here with datetime and
calendar, independently of the chart's own date arithmetic. Prints one JSON
object: the bar dates, the Fibonacci cycle's dates and the standard cycle's.
"""
import calendar
import datetime
import json
import sys

first = datetime.date.fromisoformat(sys.argv[1])
count, start, spacing, shown_first, shown_last = (int(a) for a in sys.argv[2:7])

bars = []
day = first
while len(bars) < count:
    if calendar.weekday(day.year, day.month, day.day) < 5:
        bars.append(day)
    day += datetime.timedelta(days=1)

fibonacci = []
index, step, following = start, 1, 1
while index <= shown_last:
    fibonacci.append(bars[index].isoformat())
    index, step, following = index + step, following, step + following

standard = sorted(
    bars[i].isoformat()
    for i in range(shown_first, shown_last + 1)
    if (i - start) % spacing == 0
)
leap_days = [d.isoformat() for d in bars if d.month == 2 and d.day == 29]
assert all(calendar.isleap(int(d[:4])) for d in leap_days)
print(json.dumps({"bars": [d.isoformat() for d in bars], "fibonacci": fibonacci,
                  "standard": standard, "leap_days": leap_days}))
