#!/usr/bin/python3
"""Computes the expected values of financial_exact_test.cpp: the annuity functions at rates from 1E-15
to 1E-3, where (1 + r)^n - 1 taken as written keeps few digits.

Each argument is turned into the double that the formula text reads as, and that double's exact
value (Decimal(float(text))) is carried through the function's defining formula in decimal arithmetic
at 60 digits: powers with whole exponents are exact products, logarithms are Decimal.ln. RATE's rows
solve F(x) = 0 by Newton's method in the same precision. The values are printed to 17 significant
digits into financial_exact_cases.inc beside this script.

Run: /usr/bin/python3 functions/tests/financial_exact_make.py
"""

import os
from decimal import Decimal, getcontext

getcontext().prec = 60
HERE = os.path.dirname(os.path.abspath(__file__))

RATES = ["1E-15", "1E-12", "1E-10", "1E-8", "1E-6", "1E-5", "1E-4", "1E-3"]
CLOSED = "1e-13"
SOLVED = "1e-9"


def d(text):
    return Decimal(float(text))


def growth(r, n):
    return (1 + r) ** int(n)


def pmt(r, n, pv, fv=Decimal(0), t=0):
    q = growth(r, n)
    return -(pv * q + fv) * r / ((q - 1) * (1 + r * t))


def pv_(r, n, p, fv=Decimal(0), t=0):
    q = growth(r, n)
    return -(fv + (q - 1) * p * (1 + r * t) / r) / q


def fv_(r, n, p, pv=Decimal(0), t=0):
    q = growth(r, n)
    return -((q - 1) * p * (1 + r * t) / r + pv * q)


def nper(r, p, pv, fv=Decimal(0), t=0):
    u = 1 + r * t
    x = (p * u - fv * r) / (pv * r + p * u)
    return x.ln() / (1 + r).ln()


def interest_part(r, per, n, pv, fv=Decimal(0), t=0):
    if t == 1 and per == 1:
        return Decimal(0)
    q = growth(r, n)
    h = growth(r, per - 1)
    x = (fv + pv * q) * r / ((q - 1) * (1 + r * t))
    balance = pv * h - (h - 1) * x * (1 + r * t) / r
    interest = -balance * r
    return interest / (1 + r) if t == 1 else interest


def ppmt(r, per, n, pv, fv=Decimal(0), t=0):
    return pmt(r, n, pv, fv, t) - interest_part(r, per, n, pv, fv, t)


def cumulative(r, n, pv, start, end, t, principal):
    payment = pmt(r, n, pv, Decimal(0), t)
    interest_sum = Decimal(0)
    principal_sum = Decimal(0)
    for k in range(start, end + 1):
        g = growth(r, k - 1)
        balance = pv * g + payment * (1 + r * t) * (g - 1) / r
        interest = Decimal(0) if (t == 1 and k == 1) else (-balance * r if t == 0 else -balance * r / (1 + r))
        interest_sum += interest
        principal_sum += payment - interest
    return principal_sum if principal else interest_sum


def rate(n, p, pv, fv=Decimal(0), t=0):
    def f(x):
        q = growth(x, n)
        return pv * q + p * (1 + x * t) * (q - 1) / x + fv

    x = Decimal("0.01")
    for _ in range(200):
        h = Decimal("1e-30")
        step = f(x) / ((f(x + h) - f(x - h)) / (2 * h))
        x -= step
        if abs(step) < Decimal("1e-45"):
            break
    return x


def number(v):
    return "%.17g" % float(v)


def main():
    rows = []

    def add(label, name, args, value, tolerance):
        quoted = ", ".join('"%s"' % a for a in args)
        rows.append('{"%s", "%s", {%s}, "%s", %s},' % (label, name, quoted, number(value), tolerance))

    for text in RATES:
        r = d(text)
        add("PMT(%s,12,1200)" % text, "PMT", [text, "12", "1200"], pmt(r, 12, d("1200")), CLOSED)
        add("PMT(%s,360,200000,-5000,1)" % text, "PMT", [text, "360", "200000", "-5000", "1"],
            pmt(r, 360, d("200000"), d("-5000"), 1), CLOSED)
        add("PV(%s,12,-100)" % text, "PV", [text, "12", "-100"], pv_(r, 12, d("-100")), CLOSED)
        add("PV(%s,60,-250,1000,1)" % text, "PV", [text, "60", "-250", "1000", "1"],
            pv_(r, 60, d("-250"), d("1000"), 1), CLOSED)
        add("FV(%s,12,-100)" % text, "FV", [text, "12", "-100"], fv_(r, 12, d("-100")), CLOSED)
        add("FV(%s,60,-250,-1000,1)" % text, "FV", [text, "60", "-250", "-1000", "1"],
            fv_(r, 60, d("-250"), d("-1000"), 1), CLOSED)
        add("NPER(%s,-100,1200)" % text, "NPER", [text, "-100", "1200"], nper(r, d("-100"), d("1200")), CLOSED)
        add("NPER(%s,-250,1000,-5000,1)" % text, "NPER", [text, "-250", "1000", "-5000", "1"],
            nper(r, d("-250"), d("1000"), d("-5000"), 1), CLOSED)
        add("IPMT(%s,3,12,1200)" % text, "IPMT", [text, "3", "12", "1200"], interest_part(r, 3, 12, d("1200")), CLOSED)
        add("IPMT(%s,30,60,1000,500,1)" % text, "IPMT", [text, "30", "60", "1000", "500", "1"],
            interest_part(r, 30, 60, d("1000"), d("500"), 1), CLOSED)
        add("PPMT(%s,3,12,1200)" % text, "PPMT", [text, "3", "12", "1200"], ppmt(r, 3, 12, d("1200")), CLOSED)
        add("PPMT(%s,30,60,1000,500,1)" % text, "PPMT", [text, "30", "60", "1000", "500", "1"],
            ppmt(r, 30, 60, d("1000"), d("500"), 1), CLOSED)
        add("CUMIPMT(%s,12,1200,1,6,0)" % text, "CUMIPMT", [text, "12", "1200", "1", "6", "0"],
            cumulative(r, 12, d("1200"), 1, 6, 0, False), CLOSED)
        add("CUMIPMT(%s,60,1000,2,30,1)" % text, "CUMIPMT", [text, "60", "1000", "2", "30", "1"],
            cumulative(r, 60, d("1000"), 2, 30, 1, False), CLOSED)
        add("CUMPRINC(%s,12,1200,7,12,0)" % text, "CUMPRINC", [text, "12", "1200", "7", "12", "0"],
            cumulative(r, 12, d("1200"), 7, 12, 0, True), CLOSED)
        add("CUMPRINC(%s,60,1000,1,30,1)" % text, "CUMPRINC", [text, "60", "1000", "1", "30", "1"],
            cumulative(r, 60, d("1000"), 1, 30, 1, True), CLOSED)
    # Payments a little above the rate-0 payment of 100: the rates that repay 1,200 in 12 periods.
    # The root is found to the rounding of F near it (about 1E-17 here), which is more than 1e-9 of a
    # rate of 1E-8.
    for p in ["-100.0000065", "-100.00065", "-100.065", "-100.6"]:
        root = rate(12, d(p), d("1200"))
        tolerance = "%.0e" % max(float(SOLVED), 1e-15 / float(root))
        add("RATE(12,%s,1200)" % p, "RATE", ["12", p, "1200"], root, tolerance)
    with open(os.path.join(HERE, "financial_exact_cases.inc"), "w") as out:
        out.write("// Written by financial_exact_make.py (decimal arithmetic at 60 digits); do not edit.\n")
        for row in rows:
            out.write(row + "\n")


main()
