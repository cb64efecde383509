#!/usr/bin/python3
"""Workbooks whose structural edits recalculate many formulas over whole columns.

Run with Debian's interpreter (python3-openpyxl):

    /usr/bin/python3 bench/gen_threads_book.py OUT.xlsx [--rows N] [--kind criteria|lookups]

criteria (default): sheet "Data", N rows (200,000):
    A key (k00..k49)  B qty  C price  D =B*C  E =D+B
    G2:G301 the keys again, H =SUMIFS(D:D,A:A,G), I =COUNTIFS(A:A,G), J =MAXIFS(E:E,A:A,G)
lookups: the same, and beside it (404,000 formulas at the default size)
    K =XLOOKUP(A,G$2:G$301,H$2:H$301)  L =INDEX(I$2:I$301,MATCH(A,G$2:G$301,0))
    sheets "Q1".."Q4" with a small table each, and on "Data" M2:M2001 =SUM(Q1:Q4!B2)+D
The values are fixed by the seed; the file is the same every run.
"""
import argparse
import random

import openpyxl

KEYS = 50
SUMMARY = 300


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--rows", type=int, default=200_000)
    ap.add_argument("--kind", choices=["criteria", "lookups"], default="criteria")
    ap.add_argument("--seed", type=int, default=147)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    lookups = a.kind == "lookups"
    ws.append(["Key", "Qty", "Price", "Amount", "Total", None, "Group", "Sum", "Count", "Max"]
              + (["Found", "Matched", "Quarters"] if lookups else []))
    for i in range(2, a.rows + 2):
        row = [f"k{rnd.randrange(KEYS):02d}", rnd.randrange(1, 1000), round(rnd.uniform(1, 100), 2),
               f"=B{i}*C{i}", f"=D{i}+B{i}", None]
        if i <= SUMMARY + 1:
            g = f"k{(i - 2) % KEYS:02d}"
            row += [g, f"=SUMIFS(D:D,A:A,G{i})", f"=COUNTIFS(A:A,G{i})", f"=MAXIFS(E:E,A:A,G{i})"]
        else:
            row += [None, None, None, None]
        if lookups:
            row += [f"=XLOOKUP(A{i},G$2:G${SUMMARY + 1},H$2:H${SUMMARY + 1})",
                    f"=INDEX(I$2:I${SUMMARY + 1},MATCH(A{i},G$2:G${SUMMARY + 1},0))",
                    f"=SUM(Q1:Q4!B2)+D{i}" if i <= 2001 else None]
        ws.append(row)
    if lookups:
        for q in range(1, 5):
            qs = wb.create_sheet(f"Q{q}")
            qs.append(["Item", "Value"])
            for r in range(2, 102):
                qs.append([f"i{r}", rnd.randrange(1, 100)])
    wb.save(a.out)


if __name__ == "__main__":
    main()
