#!/usr/bin/python3
"""Computes the expected values of date_peer_test.cpp with LibreOffice Calc and Gnumeric.

openpyxl writes each case's formula into two workbooks, one in the 1900 date system and one in the
1904 system; LibreOffice (soffice --convert-to csv) and Gnumeric (ssconvert --recalc) recalculate
them, and this script writes the values, with the names of the peers that gave them, into
date_peer_cases.inc beside it. Serials of the 1900 book start at 61: the peers number the days
before 1 March 1900 otherwise than this system does. A case where the two peers disagree keeps the
value both this system's rule and one peer give, and its note names the other peer's value; a case
whose rule differs from both keeps the rule's value, given in RULES.

Run: /usr/bin/python3 functions/tests/date_peer_make.py   (needs soffice, ssconvert, python3-openpyxl)
"""

import csv
import os
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))

# (function, arguments as formula text) computed in the 1900 book.
CASES_1900 = [
    ("DATE", ["2024", "2", "30"]), ("DATE", ["99", "1", "1"]), ("DATE", ["2024", "0", "1"]),
    ("DATE", ["2023", "14", "1"]), ("DATE", ["2024", "-3", "-40"]), ("DATE", ["9999", "12", "31"]),
    ("DATE", ["10000", "1", "1"]), ("DATE", ["2024.9", "1.9", "1.9"]),
    ("TIME", ["12", "30", "0"]), ("TIME", ["0", "-1", "60"]), ("TIME", ["25", "0", "0"]), ("TIME", ["-1", "0", "0"]),
    ("YEAR", ["45292"]), ("YEAR", ["2958465.99"]), ("YEAR", ["2958466"]), ("YEAR", ["-0.5"]),
    ("MONTH", ["45351"]), ("MONTH", ["61"]), ("DAY", ["45351"]), ("DAY", ["61"]),
    ("HOUR", ["45000.75"]), ("MINUTE", ["0.542361111111111"]), ("SECOND", ["0.999995370370370"]),
    ("SECOND", ["0.500011574074074"]),
    ("WEEKDAY", ["45292"]), ("WEEKDAY", ["45292", "2"]), ("WEEKDAY", ["45292", "3"]), ("WEEKDAY", ["45292", "12"]),
    ("WEEKDAY", ["45292", "16"]), ("WEEKDAY", ["45298", "11"]), ("WEEKDAY", ["61"]), ("WEEKDAY", ["45292", "4"]),
    ("WEEKNUM", ["45292"]), ("WEEKNUM", ["45298"]), ("WEEKNUM", ["45298", "2"]), ("WEEKNUM", ["45657"]),
    ("WEEKNUM", ["45657", "21"]), ("WEEKNUM", ["45300", "15"]), ("WEEKNUM", ["45292", "3"]),
    ("ISOWEEKNUM", ["44197"]), ("ISOWEEKNUM", ["45292"]), ("ISOWEEKNUM", ["45657"]), ("ISOWEEKNUM", ["100"]),
    ("EDATE", ["45322", "1"]), ("EDATE", ["45322", "-1.9"]), ("EDATE", ["45351", "12"]), ("EDATE", ["45322", "-1500"]),
    ("EOMONTH", ["45306", "0"]), ("EOMONTH", ["45306", "1"]), ("EOMONTH", ["45306", "-13"]),
    ("DATEDIF", ["43861", "45366", '"Y"']), ("DATEDIF", ["43861", "45366", '"M"']),
    ("DATEDIF", ["43861", "45366", '"D"']), ("DATEDIF", ["43861", "45366", '"YM"']),
    ("DATEDIF", ["43861", "45366", '"MD"']), ("DATEDIF", ["43861", "45366", '"YD"']),
    ("DATEDIF", ["45322", "45352", '"MD"']), ("DATEDIF", ["45016", "45337", '"YD"']),
    ("DATEDIF", ["45352", "45322", '"D"']), ("DATEDIF", ["43861", "45366", '"x"']),
    ("DATEVALUE", ['"2024-01-15"']), ("DATEVALUE", ['"2024-01-15 13:30"']), ("DATEVALUE", ['"hello"']),
    ("TIMEVALUE", ['"12:00"']), ("TIMEVALUE", ['"2024-01-15 18:00"']), ("TIMEVALUE", ['"2024-01-15"']),
    ("DAYS", ["45352", "45292"]), ("DAYS", ["45292", "45352.9"]),
    ("DAYS360", ["45322", "45382"]), ("DAYS360", ["45321", "45382"]), ("DAYS360", ["45320", "45382"]),
    ("DAYS360", ["44985", "45016"]), ("DAYS360", ["45320", "45382", "TRUE"]), ("DAYS360", ["45382", "45322"]),
    ("NETWORKDAYS", ["45292", "45296"]), ("NETWORKDAYS", ["45296", "45292"]), ("NETWORKDAYS", ["45292", "45298"]),
    ("NETWORKDAYS", ["45292", "45296", "45292"]), ("NETWORKDAYS", ["45292", "45296", "45297"]),
    ("NETWORKDAYS", ["45292", "46000", "{45293,45294,45300}"]),
    ("NETWORKDAYS.INTL", ["45292", "45298", "11"]), ("NETWORKDAYS.INTL", ["45292", "45298", '"0000011"']),
    ("NETWORKDAYS.INTL", ["45292", "45298", '"1000000"']), ("NETWORKDAYS.INTL", ["45292", "45298", "7"]),
    ("NETWORKDAYS.INTL", ["45292", "45298", "8"]), ("NETWORKDAYS.INTL", ["45292", "46000", "3", "{45293,45296}"]),
    ("WORKDAY", ["45296", "1"]), ("WORKDAY", ["45297", "0"]), ("WORKDAY", ["45292", "-1"]),
    ("WORKDAY", ["45296", "1", "45299"]), ("WORKDAY", ["45292", "10", "{45293,45294}"]),
    ("WORKDAY", ["45308", "-10", "{45293,45294}"]), ("WORKDAY", ["45292", "1000"]),
    ("WORKDAY", ["45292", "-500", "{45000,45100,45200}"]),
    ("WORKDAY.INTL", ["45296", "1", "7"]), ("WORKDAY.INTL", ["45296", "5", '"0010100"']),
    ("WORKDAY.INTL", ["45296", "-7", "14", "{45290}"]),
    ("YEARFRAC", ["44985", "45016"]), ("YEARFRAC", ["44985", "45351"]), ("YEARFRAC", ["45292", "45474", "1"]),
    ("YEARFRAC", ["44927", "45109", "1"]), ("YEARFRAC", ["45078", "45352", "1"]), ("YEARFRAC", ["45078", "45323", "1"]),
    ("YEARFRAC", ["44562", "45292", "1"]), ("YEARFRAC", ["45292", "45474", "2"]), ("YEARFRAC", ["45292", "45474", "3"]),
    ("YEARFRAC", ["45322", "45382", "4"]), ("YEARFRAC", ["45474", "45292", "0"]), ("YEARFRAC", ["45292", "45474", "5"]),
]

# The same questions in the 1904 book, where small serials are ordinary days.
CASES_1904 = [
    ("DATE", ["1904", "1", "1"]), ("DATE", ["2024", "1", "1"]), ("DATE", ["1903", "12", "31"]),
    ("DATE", ["9999", "12", "31"]),
    ("YEAR", ["0"]), ("MONTH", ["0"]), ("DAY", ["0"]), ("YEAR", ["43830"]), ("DAY", ["59"]),
    ("WEEKDAY", ["0"]), ("WEEKDAY", ["43830", "2"]), ("WEEKNUM", ["43836"]), ("ISOWEEKNUM", ["42735"]),
    ("EDATE", ["43860", "1"]), ("EOMONTH", ["0", "1"]), ("EDATE", ["0", "-1"]),
    ("DATEDIF", ["42399", "43904", '"MD"']), ("DATEDIF", ["42399", "43904", '"YD"']),
    ("DATEVALUE", ['"1904-01-02"']), ("DATEVALUE", ['"2024-01-15"']),
    ("DAYS360", ["43860", "43920"]), ("NETWORKDAYS", ["43830", "43836"]), ("NETWORKDAYS.INTL", ["43830", "43836", "11"]),
    ("WORKDAY", ["43834", "1"]), ("WORKDAY", ["43830", "10", "{43831,43832}"]),
    ("YEARFRAC", ["43830", "44012", "1"]), ("YEARFRAC", ["43523", "43554"]),
]

# Cases whose value here is this system's rule where it differs from both peers: (case, value, why).
RULES = {
    ("YEAR(-0.5)", False): ("#NUM!", "a date below 0 is outside the serial window"),
    ("WEEKNUM(45292,3)", False): ("#NUM!", "a return type outside the table is #NUM!"),
    ('DATEDIF(43861,45366,"x")', False): ("#NUM!", "a unit outside the table is #NUM!"),
    ("NETWORKDAYS.INTL(45292,45298,8)", False): ("#NUM!", "a weekend code outside the table is #NUM!"),
    ("DATE(1903,12,31)", True): ("#NUM!", "the 1904 system starts on 1 January 1904"),
    ("EDATE(0,-1)", True): ("#NUM!", "the 1904 system starts on 1 January 1904"),
}

# Disagreements where this system follows Gnumeric.
PREFER_GNUMERIC = {
    ("DATE(10000,1,1)", False),        # year 10000 is past the calendar
    ("YEAR(2958466)", False),          # past the serial window
    ("EDATE(45322,-1500)", False),     # a target year before 1900
    ("WEEKNUM(45657)", False),         # week 1 holds 1 January, so 31 December 2024 is in week 53
    ("DAYS(45292,45352.9)", False),    # DAYS counts whole days
    ('TIMEVALUE("2024-01-15")', False),  # a date alone has time 0
}

NEWER = ("DAYS(", "ISOWEEKNUM(")

TYPE_TAG = 'IF(ISERROR({c}),"E",IF(ISNUMBER({c}),"N",IF(ISTEXT({c}),"T",IF(ISLOGICAL({c}),"B","?"))))'


def xlsx_formula(formula):
    for newer in NEWER:
        if formula.startswith(newer):
            return "_xlfn." + formula
    return formula


def formula_of(name, args):
    return name + "(" + ",".join(args) + ")"


def shown(tag, text):
    if tag == "E" or tag == "B":
        return text
    if tag == "T":
        return '"' + text + '"'
    if tag == "N":
        x = float(text)
        return str(int(x)) if x == int(x) else repr(x)
    return "<" + tag + ":" + text + ">"


def write_book(path, cases, date1904):
    book = openpyxl.Workbook()
    if date1904:
        book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    for k, (name, args) in enumerate(cases, start=1):
        # The value at full precision as text, so that the CSV does not round it to the column.
        sheet[f"A{k}"] = "=" + xlsx_formula(formula_of(name, args))
        sheet[f"B{k}"] = "=" + TYPE_TAG.format(c=f"A{k}")
        sheet[f"C{k}"] = f'=IF(ISNUMBER(A{k}),TEXT(A{k},"0.000000000000000"),"")'
    book.save(path)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def peer_values(work, stem, cases):
    source = os.path.join(work, stem + ".xlsx")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to", "csv",
                    "--outdir", os.path.join(work, "lo"), source], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    gnumeric_csv = os.path.join(work, stem + ".gnumeric.csv")
    subprocess.run(["ssconvert", "--recalc", source, gnumeric_csv], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    out = []
    for rows in (read_csv(os.path.join(work, "lo", stem + ".csv")), read_csv(gnumeric_csv)):
        values = []
        for k in range(len(cases)):
            row = rows[k] + ["", "", ""]
            if row[1] == "N" and row[2]:
                values.append(shown("N", row[2]))
            else:
                values.append(shown(row[1], row[0]))
        out.append(values)
    return out


def same(lo, gn):
    """LibreOffice writes some errors as its own codes (Err:502): any error of the other peer matches."""
    if lo.startswith("Err:") and gn.startswith("#"):
        return True
    try:
        return abs(float(lo) - float(gn)) <= 1e-9 * max(1.0, abs(float(lo)))
    except ValueError:
        return lo == gn


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    work = tempfile.mkdtemp(prefix="date-peer-")
    lo_version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]
    gn_version = subprocess.run(["ssconvert", "--version"], capture_output=True, text=True).stdout.split()[-1]
    lines = [f"// Written by date_peer_make.py from LibreOffice {lo_version} and Gnumeric {gn_version}; do not edit."]
    for stem, cases, date1904 in (("date_peer_1900", CASES_1900, False), ("date_peer_1904", CASES_1904, True)):
        write_book(os.path.join(work, stem + ".xlsx"), cases, date1904)
        lo, gn = peer_values(work, stem, cases)
        for k, (name, args) in enumerate(cases):
            formula = formula_of(name, args)
            key = (formula, date1904)
            if key in RULES:
                expected, why = RULES[key]
                note = f"rule here ({why}); LibreOffice {lo[k]}, Gnumeric {gn[k]}"
            elif gn[k] == "#NAME?" and lo[k] != "#NAME?":
                expected, note = lo[k], "LibreOffice; Gnumeric lacks the function"
            elif same(lo[k], gn[k]):
                expected, note = gn[k] if lo[k].startswith("Err:") else lo[k], "LibreOffice and Gnumeric"
            elif key in PREFER_GNUMERIC:
                expected, note = gn[k], f"Gnumeric; LibreOffice gives {lo[k]}"
            else:
                expected, note = lo[k], f"LibreOffice; Gnumeric gives {gn[k]}"
            system = "true" if date1904 else "false"
            arg_list = ", ".join(cpp(a) for a in args)
            lines.append(f"{{{cpp(formula)}, {system}, {cpp(name)}, {{{arg_list}}}, {cpp(expected)}, {cpp(note)}}},")
    with open(os.path.join(HERE, "date_peer_cases.inc"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES_1900) + len(CASES_1904)} cases written")


if __name__ == "__main__":
    sys.exit(main())
