#!/usr/bin/python3
"""Computes the expected values of financial_peer_test.cpp with LibreOffice Calc and Gnumeric.

openpyxl writes every case's formula into a workbook (function names newer than the file format
carry the "_xlfn." prefix in LibreOffice's copy; Gnumeric's copy has the plain names, which its
reader expects), `soffice --headless --convert-to csv` and `ssconvert --recalc` compute them, and
this script writes both peers' values with the expected one into financial_peer_cases.inc beside it.

A case follows the peers when they agree within its tolerance. A case whose rule here differs by
design (the rate solver's starts, the bisection of the yield functions, the coupon conventions)
carries the rule's value in RULES and its note names what each peer gives.

Run: /usr/bin/python3 functions/tests/financial_peer_make.py   (needs soffice, ssconvert and python3-openpyxl)
"""

import csv
import os
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

CLOSED = 1e-12  # closed forms
ITERATED = 1e-9  # results of a solver, where the peers stop on their own tolerance

# (function, arguments as formula text, tolerance). "_" is an argument left out between commas.
CASES = [
    ("PMT", ["0.005", "360", "200000"], CLOSED),
    ("PMT", ["0", "10", "1000"], CLOSED),
    ("PMT", ["0.05", "10", "1000", "100", "1"], CLOSED),
    ("PMT", ["0.05", "10", "1000", "0", "2"], CLOSED),
    ("IPMT", ["0.01", "3", "36", "8000"], CLOSED),
    ("IPMT", ["0.01", "1", "36", "8000", "0", "1"], CLOSED),
    ("IPMT", ["0.01", "5", "36", "8000", "500", "1"], CLOSED),
    ("PPMT", ["0.01", "3", "36", "8000"], CLOSED),
    ("PPMT", ["0.08", "10", "10", "200000", "0", "1"], CLOSED),
    ("PPMT", ["0", "2", "10", "1000"], CLOSED),
    ("PV", ["0.005", "120", "-100"], CLOSED),
    ("PV", ["0.05", "10", "-100", "1000", "1"], CLOSED),
    ("PV", ["0", "10", "-100"], CLOSED),
    ("FV", ["0.005", "120", "-100"], CLOSED),
    ("FV", ["0.05", "10", "-100", "-1000", "1"], CLOSED),
    ("FV", ["0", "10", "-100", "-1000"], CLOSED),
    ("NPER", ["0.01", "-100", "5000"], CLOSED),
    ("NPER", ["0.01", "-100", "5000", "0", "1"], CLOSED),
    ("NPER", ["0", "-100", "1000"], CLOSED),
    ("NPER", ["0.01", "-100", "-1000", "10000"], CLOSED),
    ("RATE", ["48", "-200", "8000"], ITERATED),
    ("RATE", ["10", "-100", "800", "0", "1"], ITERATED),
    ("RATE", ["360", "-1199.10105", "200000"], ITERATED),
    ("RATE", ["12", "0", "-100", "200"], ITERATED),
    ("CUMIPMT", ["0.0075", "360", "125000", "13", "24", "0"], CLOSED),
    ("CUMIPMT", ["0.0075", "360", "125000", "1", "1", "0"], CLOSED),
    ("CUMIPMT", ["0.0075", "360", "125000", "1", "12", "1"], CLOSED),
    ("CUMIPMT", ["0", "360", "125000", "1", "12", "0"], CLOSED),
    ("CUMPRINC", ["0.0075", "360", "125000", "13", "24", "0"], CLOSED),
    ("CUMPRINC", ["0.01", "12", "1000", "1", "12", "0"], CLOSED),
    ("CUMPRINC", ["0.01", "12", "1000", "2", "5", "1"], CLOSED),
    ("NPV", ["0.1", "-10000", "3000", "4200", "6800"], CLOSED),
    ("NPV", ["0.08", "{8000,9200,10000,12000,14500}"], CLOSED),
    ("NPV", ["0.1", "110"], CLOSED),
    ("NPV", ["-1", "5"], CLOSED),
    ("XNPV", ["0.09", "{-10000,2750,4250,3250,2750}", "{39448,39508,39751,39859,39904}"], CLOSED),
    ("XNPV", ["0.05", "{-1000,600,600}", "{39448,39813,39600}"], CLOSED),
    ("IRR", ["{-70000,12000,15000,18000,21000,26000}"], ITERATED),
    ("IRR", ["{-70000,12000,15000,18000,21000}"], ITERATED),
    ("IRR", ["{-70000,12000,15000}", "-0.1"], ITERATED),
    ("IRR", ["{-100,110}"], ITERATED),
    ("IRR", ["{100,110}"], CLOSED),
    ("XIRR", ["{-10000,2750,4250,3250,2750}", "{39448,39508,39751,39859,39904}"], ITERATED),
    ("XIRR", ["{-10000,2750,4250,3250,2750}", "{39448,39508,39751,39859,39904}", "0.5"], ITERATED),
    ("MIRR", ["{-120000,39000,30000,21000,37000,46000}", "0.1", "0.12"], CLOSED),
    ("MIRR", ["{-120000,39000,30000,21000}", "0.1", "0.12"], CLOSED),
    ("MIRR", ["{-100,110}", "0.1", "0.1"], CLOSED),
    ("FVSCHEDULE", ["1", "{0.09,0.11,0.1}"], CLOSED),
    ("FVSCHEDULE", ["1000", "{0.09,0.11,0.1}"], CLOSED),
    ("EFFECT", ["0.0525", "4"], CLOSED),
    ("EFFECT", ["0.05", "4.9"], CLOSED),
    ("NOMINAL", ["0.053543", "4"], CLOSED),
    ("NOMINAL", ["0.05", "0.5"], CLOSED),
    ("ISPMT", ["0.01", "1", "36", "8000000"], CLOSED),
    ("ISPMT", ["0.1", "1", "3", "8000000"], CLOSED),
    ("PDURATION", ["0.025", "2000", "2200"], CLOSED),
    ("PDURATION", ["0", "1", "2"], CLOSED),
    ("RRI", ["96", "10000", "11000"], CLOSED),
    ("RRI", ["1", "-1", "2"], CLOSED),
    ("DOLLARDE", ["1.02", "16"], CLOSED),
    ("DOLLARDE", ["1.1", "32"], CLOSED),
    ("DOLLARDE", ["-1.02", "16"], CLOSED),
    ("DOLLARFR", ["1.125", "16"], CLOSED),
    ("DOLLARFR", ["1.125", "32"], CLOSED),
    ("SLN", ["30000", "7500", "10"], CLOSED),
    ("SLN", ["10000", "1000", "0"], CLOSED),
    ("SYD", ["30000", "7500", "10", "1"], CLOSED),
    ("SYD", ["30000", "7500", "10", "10"], CLOSED),
    ("DB", ["1000000", "100000", "6", "1", "7"], CLOSED),
    ("DB", ["1000000", "100000", "6", "7", "7"], CLOSED),
    ("DB", ["1000000", "100000", "6", "2"], CLOSED),
    ("DB", ["1000000", "100000", "6", "8", "7"], CLOSED),
    ("DDB", ["2400", "300", "10", "1"], CLOSED),
    ("DDB", ["2400", "300", "10", "2"], CLOSED),
    ("DDB", ["2400", "300", "10", "10"], CLOSED),
    ("DDB", ["2400", "300", "120", "1", "2"], CLOSED),
    ("DDB", ["2400", "300", "3650", "1"], CLOSED),
    ("VDB", ["2400", "300", "10", "0", "1"], CLOSED),
    ("VDB", ["2400", "300", "10", "0", "0.875", "1.5"], CLOSED),
    ("VDB", ["2400", "300", "10", "6", "10"], CLOSED),
    ("VDB", ["2400", "300", "10", "0", "10"], CLOSED),
    ("VDB", ["2400", "300", "10", "3", "7", "1.5", "TRUE"], CLOSED),
    ("AMORLINC", ["2400", "39679", "39813", "300", "1", "0.15", "1"], CLOSED),
    ("AMORLINC", ["2400", "39679", "39813", "300", "0", "0.15", "1"], CLOSED),
    ("AMORLINC", ["2400", "39679", "39813", "300", "7", "0.15", "1"], CLOSED),
    ("AMORDEGRC", ["2400", "39679", "39813", "300", "1", "0.15", "1"], CLOSED),
    ("AMORDEGRC", ["2400", "39679", "39813", "300", "0", "0.2", "1"], CLOSED),
    ("AMORDEGRC", ["2400", "39679", "39813", "300", "2", "0.25", "1"], CLOSED),
    ("ACCRINT", ["39508", "39691", "39569", "0.1", "1000", "2", "0"], CLOSED),
    ("ACCRINT", ["39508", "39691", "39569", "0.1", "1000", "2", "0", "FALSE"], CLOSED),
    ("ACCRINT", ["39508", "39691", "39800", "0.1", "1000", "2", "0", "FALSE"], CLOSED),
    ("ACCRINT", ["39508", "39691", "39800", "0.1", "1000", "4", "1"], CLOSED),
    ("ACCRINTM", ["39539", "39614", "0.1", "1000", "3"], CLOSED),
    ("ACCRINTM", ["39539", "39614", "0.1", "1000", "1"], CLOSED),
    ("COUPDAYBS", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPDAYBS", ["40568", "40862", "2", "0"], CLOSED),
    ("COUPDAYS", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPDAYS", ["40568", "40862", "4", "3"], CLOSED),
    ("COUPDAYSNC", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPDAYSNC", ["40568", "40862", "2", "4"], CLOSED),
    ("COUPNCD", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPNCD", ["45351", "47726", "2", "0"], CLOSED),
    ("COUPPCD", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPPCD", ["45351", "47726", "4", "0"], CLOSED),
    ("COUPNUM", ["40568", "40862", "2", "1"], CLOSED),
    ("COUPNUM", ["39448", "50770", "4", "0"], CLOSED),
    ("DISC", ["39462", "39617", "97.975", "100", "1"], CLOSED),
    ("DISC", ["39462", "39617", "97.975", "100", "0"], CLOSED),
    ("PRICEDISC", ["39489", "39661", "0.0525", "100", "2"], CLOSED),
    ("YIELDDISC", ["39493", "39522", "99.795", "100", "2"], CLOSED),
    ("INTRATE", ["39479", "39585", "1000000", "1014420", "2"], CLOSED),
    ("RECEIVED", ["39479", "39585", "1000000", "0.0575", "2"], CLOSED),
    ("TBILLPRICE", ["39538", "39600", "0.09"], CLOSED),
    ("TBILLPRICE", ["45351", "45716", "0.05"], CLOSED),
    ("TBILLYIELD", ["39538", "39600", "98.45"], CLOSED),
    ("TBILLEQ", ["39538", "39600", "0.0914"], CLOSED),
    ("TBILLEQ", ["39538", "39800", "0.0914"], CLOSED),
    ("PRICEMAT", ["39493", "39551", "39397", "0.061", "0.061", "0"], CLOSED),
    ("PRICEMAT", ["39493", "39551", "39397", "0.061", "0.061", "2"], CLOSED),
    ("PRICEMAT", ["39493", "39551", "39397", "0.061", "0.061", "3"], CLOSED),
    ("YIELDMAT", ["39522", "40613", "39379", "0.0625", "100.0123", "0"], CLOSED),
    ("PRICE", ["39493", "43054", "0.0575", "0.065", "100", "2", "0"], CLOSED),
    ("PRICE", ["39493", "39600", "0.0575", "0.065", "100", "2", "0"], CLOSED),
    ("PRICE", ["39493", "43054", "0.0575", "0.065", "100", "4", "1"], CLOSED),
    ("YIELD", ["39493", "42689", "0.0575", "95.04287", "100", "2", "0"], ITERATED),
    ("YIELD", ["39493", "39600", "0.0575", "99.5", "100", "2", "0"], CLOSED),
    ("DURATION", ["39448", "42370", "0.08", "0.09", "2", "1"], CLOSED),
    ("DURATION", ["39448", "42370", "0", "0.09", "2", "0"], CLOSED),
    ("MDURATION", ["39448", "42370", "0.08", "0.09", "2", "1"], CLOSED),
    ("MDURATION", ["39448", "42370", "0.08", "0.09", "2", "0"], CLOSED),
    ("DURATION", ["39448", "42370", "0.08", "0.09", "4", "0"], CLOSED),
    ("ODDFPRICE", ["39763", "44256", "39736", "39873", "0.0785", "0.0625", "100", "2", "1"], CLOSED),
    ("ODDFPRICE", ["39763", "44256", "39600", "39873", "0.0785", "0.0625", "100", "2", "0"], CLOSED),
    ("ODDFYIELD", ["39763", "44256", "39736", "39873", "0.0575", "84.5", "100", "2", "0"], ITERATED),
    ("ODDLPRICE", ["39485", "39614", "39370", "0.0375", "0.0405", "100", "2", "0"], CLOSED),
    ("ODDLPRICE", ["39485", "39614", "39370", "0.0375", "0.0405", "100", "2", "1"], CLOSED),
    ("ODDLYIELD", ["39558", "39614", "39440", "0.0375", "99.875", "100", "2", "0"], CLOSED),
    ("EUROCONVERT", ["1", '"DEM"', '"FRF"'], CLOSED),
    ("EUROCONVERT", ["1", '"DEM"', '"FRF"', "TRUE"], CLOSED),
    ("EUROCONVERT", ["1", '"EUR"', '"ITL"'], CLOSED),
    ("EUROCONVERT", ["1", '"dem"', '"FRF"', "FALSE", "3"], CLOSED),
    ("EUROCONVERT", ["1", '"DEM"', '"USD"'], CLOSED),
]

# Cases whose value here follows this system's rule rather than the peers: (function, arguments)
# -> (value as the test writes it, why).
RULES = {
    ("IPMT", ("0.01", "1", "36", "8000", "0", "1")): ("0", "no interest in a first period paid in advance"),
    ("CUMIPMT", ("0", "360", "125000", "1", "12", "0")): ("#NUM!", "a rate of 0 is out of range"),
    ("NPV", ("-1", "5")): ("#DIV/0!", "rate -1 divides by zero"),
    ("IRR", ("{100,110}",)): ("#NUM!", "no rate without both signs"),
    ("NOMINAL", ("0.05", "0.5")): ("#NUM!", "fewer than one whole period"),
    ("PDURATION", ("0", "1", "2")): ("#NUM!", "a rate of 0 is out of range"),
    ("SLN", ("10000", "1000", "0")): ("#DIV/0!", "life 0 divides by zero"),
    ("DB", ("1000000", "100000", "6", "8", "7")): ("#NUM!", "period 8 lies past the last partial year"),
    ("ACCRINT", ("39508", "39691", "39569", "0.1", "1000", "2", "0", "FALSE")):
        ("16.666666666666664", "accrual from issue before the first coupon"),
    ("ACCRINT", ("39508", "39691", "39800", "0.1", "1000", "2", "0", "FALSE")):
        ("30", "accrual from the last coupon date, 31 August counting as the 30th"),
    ("ACCRINT", ("39508", "39691", "39800", "0.1", "1000", "4", "1")):
        ("79.728260869565219", "each quasi-coupon period weighted by its own length"),
    ("TBILLPRICE", ("45351", "45716", "0.05")):
        ("94.930555555555557", "29 February 2024 to 28 February 2025 is 365 days"),
    ("TBILLEQ", ("39538", "39800", "0.0914")): ("0.09782118921692845", "the bond-equivalent formula from 183 days"),
    ("PRICEMAT", ("39493", "39551", "39397", "0.061", "0.061", "0")): ("99.984498875556937", "30/360 year fractions"),
    ("PRICE", ("39493", "39600", "0.0575", "0.065", "100", "2", "0")):
        ("99.761117508729541", "simple interest over DSC/E of the last period"),
    ("YIELD", ("39493", "39600", "0.0575", "99.5", "100", "2", "0")):
        ("0.073976652404215207", "the closed form of the last period"),
    ("DURATION", ("39448", "42370", "0.08", "0.09", "2", "1")):
        ("5.9937749555451854", "actual/actual lengths of the coupon periods"),
    ("MDURATION", ("39448", "42370", "0.08", "0.09", "2", "1")):
        ("5.7356698139188378", "actual/actual lengths of the coupon periods"),
    ("ODDFPRICE", ("39763", "44256", "39736", "39873", "0.0785", "0.0625", "100", "2", "1")):
        ("113.59771747407882", "odd first period over quasi-coupon periods"),
    ("ODDFPRICE", ("39763", "44256", "39600", "39873", "0.0785", "0.0625", "100", "2", "0")):
        ("113.54477235990258", "a long odd first period over two quasi-coupon periods"),
    ("ODDFYIELD", ("39763", "44256", "39736", "39873", "0.0575", "84.5", "100", "2", "0")):
        ("0.077245541597817491", "200 halvings of the odd-first price"),
    ("ODDLPRICE", ("39485", "39614", "39370", "0.0375", "0.0405", "100", "2", "1")):
        ("99.879167681529111", "actual lengths of the quasi-coupon periods"),
    ("EUROCONVERT", ("1", '"DEM"', '"FRF"')): ("3.35", "rounded to the target's 2 decimals"),
    ("EUROCONVERT", ("1", '"EUR"', '"ITL"')): ("1936", "ITL has 0 decimals"),
    ("EUROCONVERT", ("1", '"dem"', '"FRF"', "FALSE", "3")):
        ("3.35", "codes are case-blind; the euro amount rounded to 3 digits"),
}

# Function names a workbook file stores with the "_xlfn." prefix.
NEWER = ("PDURATION", "RRI")
# Gnumeric's own name for a function it knows under another.
GNUMERIC_NAMES = {"PDURATION": "G_DURATION"}

TYPE_TAG = 'IF(ISERROR({c}),"E",IF(ISNUMBER({c}),"N",IF(ISTEXT({c}),"T",IF(ISLOGICAL({c}),"B","?"))))'
ERRORS = ("#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A")


def formula(name, args, prefix):
    words = ["" if a == "_" else a for a in args]
    if prefix:
        shown_name = ("_xlfn." + name) if name in NEWER else name
    else:
        shown_name = GNUMERIC_NAMES.get(name, name) if prefix is False else name
    return f"{shown_name}({','.join(words)})"


def label(name, args):
    return formula(name, args, None)


def peer_value(tag, text):
    if tag == "E":
        return text if text in ERRORS else "#VALUE!" if text.startswith("Err:") else text
    if tag == "N":
        # LibreOffice shows the results of rate functions as percentages.
        if text.endswith("%"):
            return repr(float(text[:-1]) / 100)
        return repr(float(text))
    return "?" + text


def close(a, b, tol):
    if a.startswith("#") or b.startswith("#") or a.startswith("?") or b.startswith("?"):
        return a == b
    x, y = float(a), float(b)
    return x == y or abs(x - y) <= tol * max(abs(x), abs(y))


def write_book(path, prefix):
    book = openpyxl.Workbook()
    sheet = book.active
    for k, (name, args, _) in enumerate(CASES, start=1):
        sheet[f"A{k}"] = "=" + formula(name, args, prefix)
        # An explicit format keeps the peers from showing dates and percentages; both then write
        # the plain number.
        sheet[f"A{k}"].number_format = "0.0000000000000000E+00"
        sheet[f"B{k}"] = "=" + TYPE_TAG.format(c=f"A{k}")
    book.save(path)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [peer_value(row[1], row[0]) for row in csv.reader(f)]


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    work = tempfile.mkdtemp(prefix="financial-peer-")
    lo_book = os.path.join(work, "fin_lo.xlsx")
    gn_book = os.path.join(work, "fin_gn.xlsx")
    write_book(lo_book, True)
    write_book(gn_book, False)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to", "csv",
                    "--outdir", work, lo_book], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["ssconvert", "--recalc", gn_book, os.path.join(work, "fin_gn.csv")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lo = read_csv(os.path.join(work, "fin_lo.csv"))
    gn = read_csv(os.path.join(work, "fin_gn.csv"))
    lo_version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]
    gn_version = subprocess.run(["ssconvert", "--version"], capture_output=True, text=True).stdout.split("'")[1]

    lines = [f"// Written by financial_peer_make.py from LibreOffice {lo_version} and Gnumeric {gn_version}; do not edit."]
    undecided = []
    for k, (name, args, tol) in enumerate(CASES):
        key = (name, tuple(args))
        peers = f"LibreOffice {lo[k]}, Gnumeric {gn[k]}"
        if key in RULES:
            expected, why = RULES[key]
            note = f"rule here ({why}); {peers}"
        elif close(lo[k], gn[k], tol) and not lo[k].startswith("?"):
            expected, note = lo[k], peers
        else:
            undecided.append(f"{label(name, args)}: {peers}")
            continue
        arg_list = ", ".join(cpp(a) for a in args)
        lines.append(f"{{{cpp(label(name, args))}, {cpp(name)}, {{{arg_list}}}, {cpp(expected)}, {tol!r}, "
                     f"{cpp(note)}}},")
    with open(os.path.join(HERE, "financial_peer_cases.inc"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(lines) - 1} cases written")
    if undecided:
        print("the peers disagree; give these a rule value:")
        print("\n".join(undecided))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
