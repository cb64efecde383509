#!/usr/bin/env python3
"""The Analysis ToolPak, the forecast sheet and the advanced filter checked against peers.

quorvel-run (argument 1) fills Sheet1 with samples, runs each of the thirteen tools onto a sheet of its
own, adds forecast sheets over a linear, a constant and a cleanly periodic history, filters a list by
a criteria range in place, and saves the book before and after the filter.

- scipy and statsmodels compute the same statistics (t, F, ANOVA, least squares with and without an
  intercept, moments, correlation, covariance, smoothing) from the same numbers;
- LibreOffice, driven through python3-uno, computes LINEST(..,1,1), T.TEST, F.TEST, COVARIANCE.P,
  PERCENTRANK.INC, FREQUENCY and T.DIST.2T on the saved book, recalculates the forecast sheets'
  FORECAST.ETS cells, and runs its own advanced filter with the same criteria range;
- openpyxl reads the forecast table, its column widths and the rows the filter hid.
Every figure agrees to 1e-9 relative.
Exit status 77 (skipped) when a peer is missing.
"""

import json
import math
import os
import random
import sys

import office_session as session
from office_session import cmd

TOL = 1e-9

rng = random.Random(78)
Y = []
X1 = [round(rng.uniform(0, 10), 3) for _ in range(40)]
X2 = [round(rng.uniform(-5, 5), 3) for _ in range(40)]
for a, b in zip(X1, X2):
    Y.append(round(3 + 1.5 * a - 0.7 * b + rng.gauss(0, 1), 3))
S1 = [round(rng.gauss(10, 2), 3) for _ in range(30)]
S2 = [round(rng.gauss(11, 3), 3) for _ in range(25)]
P1 = [round(rng.gauss(5, 1), 3) for _ in range(20)]
P2 = [round(p + rng.gauss(0.3, 0.5), 3) for p in P1]
GROUPS = [[round(rng.gauss(m, 1.5), 3) for _ in range(n)] for m, n in ((5, 12), (6, 12), (7, 10))]
SEASON = [3, 5, 9, 4, 2, 8, 6, 1, 7, 5, 3, 6]
HISTORIES = {"linear": [5 + 2 * t for t in range(1, 37)], "constant": [7] * 36,
             "period": [50 + SEASON[(t - 1) % 12] for t in range(1, 37)]}
LIST = [("apple", 120, 3), ("pear", 80, 9), ("plum", 150, 1), ("fig", 95, 4), ("kiwi", 200, 7),
        ("apricot", 60, 2), ("lime", 130, 8), ("date", 101, 5)]


def col(letter, values, header, first=1):
    out = [cmd("cell.set", cell="%s%d" % (letter, first), input=header)]
    out += [cmd("cell.set", cell="%s%d" % (letter, first + 1 + i), input=repr(v)) for i, v in enumerate(values)]
    return out


SCRIPT = col("A", Y, "Y") + col("B", X1, "X1") + col("C", X2, "X2") + col("D", S1, "S1") + col("E", S2, "S2")
SCRIPT += col("F", P1, "P1") + col("G", P2, "P2")
for letter, g in zip("HIJ", GROUPS):
    SCRIPT += col(letter, g, "G" + letter)
SCRIPT += col("L", list(range(1, 37)), "T")
for letter, name in zip("MNO", HISTORIES):
    SCRIPT += col(letter, HISTORIES[name], name)
for i, (name, price, qty) in enumerate([("Name", "Price", "Qty")] + LIST):
    SCRIPT += [cmd("cell.set", cell="Q%d" % (i + 1), input=str(name)), cmd("cell.set", cell="R%d" % (i + 1), input=str(price)),
               cmd("cell.set", cell="S%d" % (i + 1), input=str(qty))]
# "pear" both read alike: LibreOffice as equal to, ours as beginning with (only pear begins so).
CRITERIA = [("U1", "price"), ("V1", "qty"), ("U2", ">100"), ("V2", "<6"), ("U3", "<70"), ("W1", "name"), ("W4", "pear")]
SCRIPT += [cmd("cell.set", cell=c, input=t) for c, t in CRITERIA]
TOOLS = [
    ("descriptive", dict(range="A1:E41", labels=True, confidence=95, kthLargest=3, kthSmallest=2)),
    ("anovaSingle", dict(range="H1:J13", labels=True)),
    ("correlation", dict(range="A1:C41", labels=True)),
    ("covariance", dict(range="A1:C41", labels=True)),
    ("rankPercentile", dict(range="D1:D31", labels=True)),
    ("movingAverage", dict(range="D2:D31", interval=4, standardErrors=True)),
    ("exponentialSmoothing", dict(range="D2:D31", damping=0.25, standardErrors=True)),
    ("regression", dict(inputY="A1:A41", inputX="B1:C41", labels=True, confidence=90, residuals=True)),
    ("regression", dict(inputY="A1:A41", inputX="B1:C41", labels=True, constantZero=True)),
    ("histogram", dict(range="D2:D31", cumulative=True)),
    ("fTest", dict(range1="D2:D31", range2="E2:E26")),
    ("tTestEqual", dict(range1="D2:D31", range2="E2:E26")),
    ("tTestUnequal", dict(range1="D2:D31", range2="E2:E26")),
    ("tTestPaired", dict(range1="F2:F21", range2="G2:G21")),
]
for i, (tool, params) in enumerate(TOOLS):
    SCRIPT += [cmd("sheet.activate", sheet="Sheet1"), cmd("data.analysisToolPak", tool=tool, newSheet="R%d" % i, **params)]
for name, letter in zip(HISTORIES, "MNO"):
    SCRIPT += [cmd("sheet.activate", sheet="Sheet1"),
               cmd("data.forecastSheet", timeline="L1:L37", values="%s1:%s37" % (letter, letter), seasonality=12 if name == "period" else 0)]
SCRIPT += [cmd("sheet.activate", sheet="Sheet1"), cmd("file.saveAs", path="before.xlsx"),
           cmd("data.advancedFilter", range="Q1:S9", criteria="U1:W4"), cmd("file.saveAs", path="after.xlsx")]


def close(a, b, tol=TOL):
    if isinstance(a, str) or isinstance(b, str) or a is None or b is None:
        return a == b
    return abs(a - b) <= tol * max(1.0, abs(a), abs(b))


class Checks:
    def __init__(self):
        self.problems = []
        self.count = 0

    def same(self, what, ours, theirs, tol=TOL):
        self.count += 1
        if not close(ours, theirs, tol):
            self.problems.append("%s: ours %r, peer %r" % (what, ours, theirs))


def report(book, name):
    """The report sheet as a dict {(row, col): value}, 0-based."""
    ws = book[name]
    return {(c.row - 1, c.column - 1): c.value for row in ws.iter_rows() for c in row if c.value is not None}


def upper_quantile(sf, p):
    """The x with sf(x) = p, solved on the survival function itself: scipy's own inverses (t.isf,
    f.isf) are less exact than its distribution functions, by a few parts in 1e9 at some degrees of
    freedom, where the survival functions agree with ours to 1e-15."""
    from scipy.optimize import brentq
    hi = 1.0
    while sf(hi) > p:
        hi *= 2
    return brentq(lambda x: sf(x) - p, 0.0, hi, xtol=1e-15, rtol=1e-15, maxiter=500)


def lower_quantile(cdf, p):
    from scipy.optimize import brentq
    hi = 1.0
    while cdf(hi) < p:
        hi *= 2
    return brentq(lambda x: cdf(x) - p, 0.0, hi, xtol=1e-15, rtol=1e-15, maxiter=500)


def check_scipy(books, ck):
    import numpy as np
    import statsmodels.api as sm
    from scipy import stats

    # Descriptive statistics (columns Y, X1, X2, S1, S2).
    r = report(books, "R0")
    for g, data in enumerate([Y, X1, X2, S1, S2]):
        x = np.array(data)
        n = len(x)
        c = 2 * g + 1
        want = [x.mean(), x.std(ddof=1) / math.sqrt(n), float(np.median(x)), None, x.std(ddof=1), x.var(ddof=1),
                stats.kurtosis(x, bias=False), stats.skew(x, bias=False), x.max() - x.min(), x.min(), x.max(), x.sum(), n,
                sorted(x)[-3], sorted(x)[1], upper_quantile(lambda t: stats.t.sf(t, n - 1), 0.025) * x.std(ddof=1) / math.sqrt(n)]
        for k, w in enumerate(want):
            if w is not None:
                ck.same("descriptive %s row %d" % (r[(0, 2 * g)], k + 2), r.get((2 + k, c)), float(w))

    # Single-factor ANOVA.
    r = report(books, "R1")
    f, p = stats.f_oneway(*GROUPS)
    ck.same("anova F", r.get((11, 4)), f)
    ck.same("anova P-value", r.get((11, 5)), p)
    ck.same("anova F crit", r.get((11, 6)), upper_quantile(lambda v: stats.f.sf(v, 2, sum(map(len, GROUPS)) - 3), 0.05))

    # Correlation and covariance of Y, X1, X2.
    data = np.array([Y, X1, X2])
    corr, cov = np.corrcoef(data), np.cov(data, bias=True)
    rc, rv = report(books, "R2"), report(books, "R3")
    for e in range(3):
        for i in range(e + 1):
            ck.same("correlation %d,%d" % (e, i), rc.get((e + 1, i + 1)), 1.0 if i == e else corr[e, i])
            ck.same("covariance %d,%d" % (e, i), rv.get((e + 1, i + 1)), cov[e, i])

    # Moving average (interval 4) and exponential smoothing (damping 0.25) with their standard errors.
    x = np.array(S1)
    r = report(books, "R5")
    ma = np.convolve(x, np.ones(4) / 4, mode="valid")
    for j in range(3, len(x)):
        ck.same("moving average %d" % j, r.get((j, 0)), ma[j - 3])
    for j in range(6, len(x)):
        ck.same("moving average error %d" % j, r.get((j, 1)), math.sqrt(sum((x[h] - ma[h - 3]) ** 2 for h in range(j - 3, j + 1)) / 4))
    from statsmodels.tsa.holtwinters import SimpleExpSmoothing
    fitted = SimpleExpSmoothing(x, initialization_method="known", initial_level=x[0]).fit(smoothing_level=0.75, optimized=False).fittedvalues
    r = report(books, "R6")
    for j in range(1, len(x)):
        ck.same("exponential smoothing %d" % j, r.get((j, 0)), fitted[j])

    # Regression with and without the intercept.
    X = np.column_stack([X1, X2])
    for sheet, origin in (("R7", False), ("R8", True)):
        r = report(books, sheet)
        fit = sm.OLS(np.array(Y), X if origin else sm.add_constant(X)).fit()
        ck.same(sheet + " R Square", r.get((4, 1)), fit.rsquared)
        ck.same(sheet + " Adjusted R Square", r.get((5, 1)), fit.rsquared_adj)
        ck.same(sheet + " Standard Error", r.get((6, 1)), math.sqrt(fit.mse_resid))
        ck.same(sheet + " F", r.get((11, 4)), fit.fvalue)
        ck.same(sheet + " Significance F", r.get((11, 5)), fit.f_pvalue)
        ck.same(sheet + " SS regression", r.get((11, 2)), fit.ess if not origin else float(np.sum(fit.fittedvalues ** 2)))
        ck.same(sheet + " SS residual", r.get((12, 2)), fit.ssr)
        params, bse, tv, pv = list(fit.params), list(fit.bse), list(fit.tvalues), list(fit.pvalues)
        lo95, hi95 = fit.conf_int(0.05).T
        if origin:
            ck.same(sheet + " intercept", r.get((16, 1)), 0.0)
            ck.same(sheet + " intercept error", r.get((16, 2)), "#N/A")
        for k in range(len(params)):
            row = 16 + k + (1 if origin else 0)
            ck.same("%s coefficient %d" % (sheet, k), r.get((row, 1)), params[k])
            ck.same("%s standard error %d" % (sheet, k), r.get((row, 2)), bse[k])
            ck.same("%s t %d" % (sheet, k), r.get((row, 3)), tv[k])
            ck.same("%s p %d" % (sheet, k), r.get((row, 4)), pv[k])
            ck.same("%s lower 95 %d" % (sheet, k), r.get((row, 5)), lo95[k])
            ck.same("%s upper 95 %d" % (sheet, k), r.get((row, 6)), hi95[k])
        if not origin:
            lo90, hi90 = fit.conf_int(0.10).T
            ck.same(sheet + " lower 90 header", r.get((15, 7)), "Lower 90.0%")
            for k in range(3):
                ck.same("%s lower 90 %d" % (sheet, k), r.get((16 + k, 7)), lo90[k])
                ck.same("%s upper 90 %d" % (sheet, k), r.get((16 + k, 8)), hi90[k])
            for i in range(40):
                ck.same("%s residual %d" % (sheet, i), r.get((25 + i, 2)), fit.resid[i])

    # Histogram with automatic bins.
    r = report(books, "R9")
    lo, hi, a = min(S1), max(S1), int(math.isqrt(len(S1)))
    bins = [i * (hi - lo) / a + lo for i in range(a + 1)]
    counts = [sum(1 for v in S1 if (j == 0 or v > bins[j - 1]) and v <= bins[j]) for j in range(len(bins))]
    counts.append(sum(1 for v in S1 if v > bins[-1]))
    for j, c in enumerate(counts):
        ck.same("histogram count %d" % j, r.get((1 + j, 1)), c)
        ck.same("histogram cumulative %d" % j, r.get((1 + j, 2)), sum(counts[:j + 1]) / len(S1))

    # Two-sample tests.
    x, y = np.array(S1), np.array(S2)
    r = report(books, "R10")
    f = x.var(ddof=1) / y.var(ddof=1)
    ck.same("F", r.get((7, 1)), f)
    ck.same("F one-tail p", r.get((8, 1)), stats.f.cdf(f, 29, 24) if f < 1 else stats.f.sf(f, 29, 24))
    ck.same("F critical", r.get((9, 1)), lower_quantile(lambda v: stats.f.cdf(v, 29, 24), 0.05) if f < 1
            else upper_quantile(lambda v: stats.f.sf(v, 29, 24), 0.05))
    r = report(books, "R11")
    t, p = stats.ttest_ind(x, y, equal_var=True)
    ck.same("equal-variance t", r.get((9, 1)), t)
    ck.same("equal-variance two-tail p", r.get((12, 1)), p)
    ck.same("equal-variance one-tail p", r.get((10, 1)), p / 2)
    ck.same("equal-variance t critical", r.get((13, 1)), upper_quantile(lambda v: stats.t.sf(v, 53), 0.025))
    r = report(books, "R12")
    t, _ = stats.ttest_ind(x, y, equal_var=False)
    a_, b_ = x.var(ddof=1) / 30, y.var(ddof=1) / 25
    df = math.floor((a_ + b_) ** 2 / (b_ ** 2 / 24 + a_ ** 2 / 29) + 0.5)
    ck.same("Welch df (rounded)", r.get((7, 1)), df)
    ck.same("Welch t", r.get((8, 1)), t)
    ck.same("Welch two-tail p", r.get((11, 1)), 2 * stats.t.sf(abs(t), df))
    r = report(books, "R13")
    t, p = stats.ttest_rel(P1, P2)
    ck.same("paired Pearson", r.get((6, 1)), np.corrcoef(P1, P2)[0, 1])
    ck.same("paired t", r.get((9, 1)), t)
    ck.same("paired two-tail p", r.get((12, 1)), p)


def check_libreoffice(work, books, values, ck):
    with session.Office(work, "analysis_peers") as office:
        doc = office.open(os.path.join(work, "before.xlsx"))
        doc.Sheets.insertNewByName("LO", doc.Sheets.Count)
        lo = doc.Sheets.getByName("LO")

        def formula(cell, text):
            c = lo.getCellRangeByName(cell)
            c.setFormula(text)
            return c

        def array(rng_, text):
            block = lo.getCellRangeByName(rng_)
            block.setArrayFormula(text)
            return block

        array("A1:C5", "=LINEST($Sheet1.A2:A41;$Sheet1.B2:C41;1;1)")
        array("A7:C11", "=LINEST($Sheet1.A2:A41;$Sheet1.B2:C41;0;1)")
        formula("E1", "=T.TEST($Sheet1.D2:D31;$Sheet1.E2:E26;2;2)")
        formula("E2", "=T.TEST($Sheet1.F2:F21;$Sheet1.G2:G21;2;1)")
        formula("E3", "=F.TEST($Sheet1.D2:D31;$Sheet1.E2:E26)")
        formula("E4", "=COVARIANCE.P($Sheet1.A2:A41;$Sheet1.B2:B41)")
        r12 = report(books, "R12")
        formula("E5", "=T.DIST.2T(%r;%r)" % (abs(r12[(8, 1)]), r12[(7, 1)]))
        r4 = report(books, "R4")
        for i, v in enumerate(S1):
            formula("G%d" % (i + 1), "=PERCENTRANK.INC($Sheet1.D2:D31;%r;15)" % v)
        r9 = report(books, "R9")
        nb = sum(1 for k in r9 if k[1] == 0) - 2  # numeric bins (header and More excluded)
        for j in range(nb):
            lo.getCellByPosition(8, j).setValue(r9[(1 + j, 0)])
        array("J1:J%d" % (nb + 1), "=FREQUENCY($Sheet1.D2:D31;I1:I%d)" % nb)
        doc.calculateAll()
        val = lambda c: lo.getCellRangeByName(c).getValue()  # noqa: E731

        for sheet, base, origin in (("R7", 1, False), ("R8", 7, True)):
            r = report(books, sheet)
            # LINEST lists the coefficients last X first, then the intercept.
            coef = [val("B%d" % base), val("A%d" % base)]
            se = [val("B%d" % (base + 1)), val("A%d" % (base + 1))]
            for k in range(2):  # the X rows follow the intercept's row 16
                ck.same("LINEST %s coefficient %d" % (sheet, k), r.get((17 + k, 1)), coef[k])
                ck.same("LINEST %s standard error %d" % (sheet, k), r.get((17 + k, 2)), se[k])
            if not origin:
                ck.same("LINEST intercept", r.get((16, 1)), val("C%d" % base))
                ck.same("LINEST intercept error", r.get((16, 2)), val("C%d" % (base + 1)))
            ck.same("LINEST %s R Square" % sheet, r.get((4, 1)), val("A%d" % (base + 2)))
            ck.same("LINEST %s F" % sheet, r.get((11, 4)), val("A%d" % (base + 3)))
            ck.same("LINEST %s df" % sheet, r.get((12, 1)), val("B%d" % (base + 3)))
            ck.same("LINEST %s SS regression" % sheet, r.get((11, 2)), val("A%d" % (base + 4)))
            ck.same("LINEST %s SS residual" % sheet, r.get((12, 2)), val("B%d" % (base + 4)))
        ck.same("T.TEST equal", report(books, "R11").get((12, 1)), val("E1"))
        ck.same("T.TEST paired", report(books, "R13").get((12, 1)), val("E2"))
        ck.same("F.TEST", 2 * report(books, "R10").get((8, 1)), val("E3"))
        ck.same("COVARIANCE.P", report(books, "R3").get((2, 1)), val("E4"))
        ck.same("T.DIST.2T (Welch)", r12.get((11, 1)), val("E5"))
        percent = {r4[(k, 0)]: r4[(k, 3)] for k in range(1, 31)}
        for i in range(30):
            # Three decimals, truncated (LibreOffice rounds its third decimal).
            ck.same("PERCENTRANK.INC point %d" % (i + 1), percent[i + 1], math.floor(val("G%d" % (i + 1)) * 1000 + 1e-9) / 1000)
        for j in range(nb + 1):
            ck.same("FREQUENCY %d" % j, r9.get((1 + j, 1)), val("J%d" % (j + 1)))
        doc.close(True)

        # The forecast sheets recalculated by LibreOffice.
        doc = office.open(os.path.join(work, "before.xlsx"))
        doc.calculateAll()
        for name in HISTORIES:
            sheet = None
            for i in range(doc.Sheets.Count):
                s = doc.Sheets.getByIndex(i)
                if s.getCellRangeByName("B1").getString() == name:
                    sheet = s
            if sheet is None:
                ck.problems.append("no forecast sheet for %s" % name)
                continue
            ours = values[sheet.Name]
            for row in range(38, 50):
                cell = "C%d" % row
                ck.same("FORECAST.ETS %s %s" % (name, cell), ours[cell].value, sheet.getCellRangeByName(cell).getValue())

        # LibreOffice's advanced filter with the same criteria range.
        sheet = doc.Sheets.getByName("Sheet1")
        criteria = sheet.getCellRangeByName("U1:W4")
        fd = criteria.createFilterDescriptorByObject(sheet.getCellRangeByName("Q1:S9"))
        sheet.getCellRangeByName("Q1:S9").filter(fd)
        lo_hidden = [r + 1 for r in range(1, 9) if not sheet.getRows().getByIndex(r).IsVisible]
        doc.close(True)
        return lo_hidden


def main(work):
    runner = sys.argv[1]
    answers = session.run_script(runner, work, SCRIPT, "a.jsonl")
    ck = Checks()
    ck.problems += session.command_failures(SCRIPT, answers)
    books = session.read_book(os.path.join(work, "before.xlsx"))
    check_scipy(books, ck)

    # openpyxl: a forecast sheet's table and widths; the rows our filter hid.
    for ws in books.worksheets:
        if ws["B1"].value == "linear":
            tables = list(ws.tables.values())
            ck.same("forecast table ref", tables[0].ref if tables else None, "A1:E49")
            ck.same("forecast table style", tables[0].tableStyleInfo.name if tables else None, "TableStyleMedium2")
            pixels = {}
            for dim in ws.column_dimensions.values():
                for c in range(dim.min, dim.max + 1):
                    pixels[c] = math.trunc((dim.width * 256 + 18) / 256 * 7)  # characters to pixels
            for c, width in enumerate((90, 90, 130, 230, 230), start=1):
                ck.same("forecast width of column %d" % c, pixels.get(c), width)
    after = session.read_sheet(os.path.join(work, "after.xlsx"), "Sheet1")
    ours_hidden = [r for r in range(2, 10) if after.row_dimensions[r].hidden]

    values = session.read_book(os.path.join(work, "before.xlsx"), data_only=True)
    lo_hidden = check_libreoffice(work, books, values, ck)
    ck.same("advanced filter hidden rows", json.dumps(ours_hidden), json.dumps(lo_hidden))
    if ck.problems:
        print("\n".join(ck.problems))
        return 1
    print("ok: %d figures agree" % ck.count)
    return 0


if __name__ == "__main__":
    sys.exit(session.run_test(main, "analysis_peers_",
                              programs=["soffice"], modules=["numpy", "openpyxl", "scipy", "statsmodels", "uno"]))
