#!/usr/bin/env python3
"""Reference replay of a paper-portfolio journal.

Reads one transaction a line from stdin: kind;ident;feed;quantity;price;commission
(kind 0 buy, 1 sell, 2 short, 3 cover, 4 add cash, 5 take cash). Writes the
open positions in the order they were opened, one a line:
ident;feed;L|S;tranche quantities joined by ','
then "cash;<value>" and "skipped;<journal indexes joined by ','>".

Rules: a buy or short opens a tranche; a sell or cover consumes the oldest
tranches first. A transaction of the other side than the symbol's position,
or a close without a position, is skipped whole. A close of more than is
open closes the position; its full value still counts in the cash (and the
index is listed as skipped). A sale or short sale adds its value less the
commission; a buy or cover takes off its value and the commission. Quantities within 1e-9 of each other (relative
to the larger, at least 1) are equal.
"""
import sys


def same(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def main():
    positions = []  # dicts, in opening order
    cash = 0.0
    skipped = []
    for index, line in enumerate(l for l in sys.stdin.read().splitlines() if l):
        kind, ident, feed, qty, price, com = line.split(";")
        kind = int(kind)
        qty, price, com = float(qty), float(price), float(com)
        if kind == 4:
            cash += qty
            continue
        if kind == 5:
            cash -= qty
            continue
        short_side = kind in (2, 3)
        pos = next((p for p in positions if p["ident"] == ident and p["feed"] == feed), None)
        if pos is not None and pos["short"] != short_side:
            skipped.append(index)
            continue
        if kind in (1, 3):
            if pos is None:
                skipped.append(index)
                continue
            need = qty
            tranches = pos["tranches"]
            while tranches and need > 0 and not same(need, 0):
                if tranches[0] > need and not same(tranches[0], need):
                    tranches[0] -= need
                    need = 0
                    break
                need -= tranches.pop(0)
            if need > 0 and not same(need, 0):
                skipped.append(index)
            if not tranches:
                positions.remove(pos)
        else:
            if pos is None:
                pos = {"ident": ident, "feed": feed, "short": kind == 2, "tranches": []}
                positions.append(pos)
            pos["tranches"].append(qty)
        if kind in (1, 2):
            cash += price * qty - com  # the proceeds, less the commission paid
        else:
            cash -= price * qty + com
    for p in positions:
        print("%s;%s;%s;%s" % (p["ident"], p["feed"], "S" if p["short"] else "L",
                               ",".join("%.12g" % q for q in p["tranches"])))
    print("cash;%.12g" % cash)
    print("skipped;%s" % ",".join(str(i) for i in skipped))


if __name__ == "__main__":
    main()
