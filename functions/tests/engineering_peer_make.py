#!/usr/bin/python3
"""Computes the expected values of engineering_peer_test.cpp with LibreOffice Calc and Gnumeric.

openpyxl writes every case's formula into a workbook; LibreOffice (soffice --headless --convert-to
csv) and Gnumeric (ssconvert --recalc) recalculate it and write CSV, and this script writes the
values, tagged with their type, into engineering_peer_cases.inc beside it. Number cells carry a
format of 15 significant digits so that the CSV keeps them.

A case whose rule here differs from what a peer gives carries the rule's value (the third field of
its entry) and names what each peer gives.

Run: /usr/bin/python3 functions/tests/engineering_peer_make.py   (needs soffice, ssconvert and
python3-openpyxl)
"""

import csv
import os
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

# (function, arguments as formula text, the rule's value where it differs from a peer, else None)
CASES = [
    ("BIN2DEC", ['"1111111111"'], None),
    ("BIN2DEC", ['"111111111"'], None),
    ("BIN2DEC", ["1010"], None),
    ("BIN2DEC", ['"+101"'], None),
    ("BIN2DEC", ['"00000000001"'], None),
    ("BIN2HEX", ['"1111111111"'], None),
    ("BIN2HEX", ['"101"', "4"], None),
    ("BIN2OCT", ['"1000000000"'], None),
    ("DEC2BIN", ["-1"], None),
    ("DEC2BIN", ["5", "8"], None),
    ("DEC2BIN", ["5", "2"], None),
    ("DEC2BIN", ["512"], None),
    ("DEC2BIN", ["5.9"], None),
    ("DEC2BIN", ['"12"'], None),
    ("DEC2HEX", ["255"], None),
    ("DEC2HEX", ["-1"], None),
    ("DEC2HEX", ["549755813887"], None),
    ("DEC2OCT", ["-1"], None),
    ("DEC2OCT", ["64", "4"], None),
    ("HEX2BIN", ['"FFFFFFFE00"'], None),
    ("HEX2BIN", ['"200"'], None),
    ("HEX2DEC", ['"FFFFFFFFFF"'], None),
    ("HEX2DEC", ['"8000000000"'], None),
    ("HEX2DEC", ['"ff"'], None),
    ("HEX2OCT", ['"1F"'], None),
    ("OCT2BIN", ['"17"', "6"], None),
    ("OCT2DEC", ['"7777777777"'], None),
    ("OCT2HEX", ['"7777777777"'], None),
    ("BITAND", ["12", "10"], None),
    ("BITOR", ["12", "10"], None),
    ("BITXOR", ["12", "10"], None),
    ("BITAND", ["-1", "1"], None),
    ("BITAND", ["281474976710656", "1"], None),
    ("BITLSHIFT", ["1", "47"], None),
    ("BITLSHIFT", ["1", "48"], None),
    ("BITLSHIFT", ["4", "-1"], None),
    ("BITLSHIFT", ["5", "2.9"], None),
    ("BITRSHIFT", ["5", "53"], None),
    ("BITRSHIFT", ["5", "54"], None),
    ("BITRSHIFT", ["1", "-47"], None),
    ("CONVERT", ["1", '"in"', '"cm"'], None),
    ("CONVERT", ["1", '"mi"', '"km"'], None),
    ("CONVERT", ["1", '"kibyte"', '"bit"'], None),
    ("CONVERT", ["1", '"km2"', '"m2"'], None),
    ("CONVERT", ["1", '"km^2"', '"m2"'], None),
    ("CONVERT", ["1", '"pc"', '"m"'], None),
    ("CONVERT", ["1", '"FT"', '"m"'], None),
    ("CONVERT", ["1", '"km"', '"m2"'], None),
    ("CONVERT", ["100", '"C"', '"F"'], None),
    ("CONVERT", ["37", '"C"', '"F"'], None),
    ("CONVERT", ["100", '"C"', '"Reau"'], None),
    ("CONVERT", ["1", '"kK"', '"C"'], None),
    ("CONVERT", ["1", '"lbm"', '"kg"'], None),
    ("CONVERT", ["1", '"gal"', '"l"'], None),
    ("CONVERT", ["1", '"hr"', '"sec"'], None),
    ("CONVERT", ["1", '"atm"', '"mmHg"'], None),
    ("CONVERT", ["1", '"BTU"', '"J"'], None),
    ("CONVERT", ["1", '"HP"', '"W"'], None),
    ("CONVERT", ["1", '"mph"', '"m/s"'], None),
    ("CONVERT", ["1", '"ha"', '"us_acre"'], None),
    ("DELTA", ["5"], None),
    ("DELTA", ["2.5", "2.5"], None),
    ("GESTEP", ["-1"], None),
    ("GESTEP", ["5", "4"], None),
    ("ERF", ["0.3"], None),
    ("ERF", ["0.5"], None),
    ("ERF", ["1"], None),
    ("ERF", ["-2"], None),
    ("ERF", ["1", "2"], None),
    ("ERF.PRECISE", ["0.75"], None),
    ("ERFC", ["0"], None),
    ("ERFC", ["0.3"], None),
    ("ERFC", ["2"], None),
    ("ERFC", ["-1"], None),
    ("ERFC.PRECISE", ["1.5"], None),
    ("COMPLEX", ["3", "4"], None),
    ("COMPLEX", ["3", "4", '"j"'], None),
    ("COMPLEX", ["0", "-1"], None),
    ("COMPLEX", ["1.5", "-2.25"], None),
    ("COMPLEX", ["3", "4", '"I"'], None),
    ("IMABS", ['"3+4i"'], None),
    ("IMAGINARY", ['"2-3j"'], None),
    ("IMREAL", ['"2.5+i"'], None),
    ("IMARGUMENT", ["-1"], None),
    ("IMARGUMENT", ['"1+i"'], None),
    ("IMCONJUGATE", ['"3+4j"'], None),
    ("IMSUM", ['"3+4i"', '"1-2i"'], None),
    ("IMSUM", ['"1+i"', '"2+j"'], None),
    ("IMPRODUCT", ['"1+2i"', '"3+4i"'], None),
    ("IMDIV", ['"-238+240i"', '"10+24i"'], None),
    ("IMDIV", ["1", "0"], None),
    ("IMSUB", ['"13+4j"', '"5+3j"'], None),
    ("IMPOWER", ['"2+3i"', "3"], None),
    ("IMPOWER", ['"i"', "2"], None),
    ("IMPOWER", ["2", "-1"], None),
    ("IMPOWER", ["4", "0.5"], None),
    ("IMSQRT", ["-4"], None),
    ("IMSQRT", ['"3+4i"'], None),
    ("IMEXP", ["0"], None),
    ("IMLN", ["1"], None),
    ("IMLN", ["0"], None),
    ("IMLOG10", ["100"], None),
    ("IMLOG2", ["8"], None),
    ("IMCOS", ["0"], None),
    ("IMSIN", ["0"], None),
    ("IMCOSH", ["0"], None),
    ("IMSINH", ["0"], None),
    ("IMTAN", ["0"], None),
    ("IMSEC", ["0"], None),
    ("IMSECH", ["0"], None),
    ("IMCOT", ["0"], None),
    ("IMCSC", ["0"], None),
    ("IMCSCH", ["0"], None),
    ("IMCOS", ['"1+i"'], None),
    ("IMSIN", ['"1+i"'], None),
    ("IMEXP", ['"1+i"'], None),
    ("IMLN", ['"3+4i"'], None),
    ("IMTAN", ['"1+i"'], None),
    ("BESSELJ", ["1", "0"], None),
    ("BESSELJ", ["2", "1"], None),
    ("BESSELJ", ["-2", "1"], None),
    ("BESSELJ", ["10", "3"], None),
    ("BESSELJ", ["2", "2.9"], None),
    ("BESSELJ", ["50", "5"], None),
    ("BESSELJ", ["1", "-1"], None),
    ("BESSELY", ["1", "0"], None),
    ("BESSELY", ["1", "1"], None),
    ("BESSELY", ["3", "5"], None),
    ("BESSELY", ["25", "2"], None),
    ("BESSELY", ["30", "1"], None),
    ("BESSELY", ["0", "0"], None),
    ("BESSELI", ["1", "0"], None),
    ("BESSELI", ["2", "1"], None),
    ("BESSELI", ["-2", "1"], None),
    ("BESSELI", ["5", "3"], None),
    ("BESSELK", ["1", "0"], None),
    ("BESSELK", ["1", "1"], None),
    ("BESSELK", ["2", "3"], None),
    ("BESSELK", ["0.5", "2"], None),
    ("BESSELK", ["0", "1"], None),
]

# The rule's values where a peer differs from it (a peer lacking the function, writing a complex
# result as a number, using other unit factors, or refusing with its own error code).
RULES = {
    'BIN2DEC("+101")': '#NUM!',
    'BIN2DEC("00000000001")': '#NUM!',
    'DEC2BIN(5,2)': '#NUM!',
    'DEC2BIN(512)': '#NUM!',
    'HEX2BIN("200")': '#NUM!',
    'BITAND(-1,1)': '#NUM!',
    'BITAND(281474976710656,1)': '#NUM!',
    'BITLSHIFT(1,48)': '#NUM!',
    'BITRSHIFT(5,54)': '#NUM!',
    'CONVERT(1,"pc","m")': '3.08567758149137E+16',
    'CONVERT(1,"FT","m")': '#N/A',
    'CONVERT(1,"km","m2")': '#N/A',
    'CONVERT(1,"lbm","kg")': '0.45359237',
    'CONVERT(1,"atm","mmHg")': '759.999891725611',
    'CONVERT(1,"BTU","J")': '1055.05585262',
    'CONVERT(1,"HP","W")': '745.69987158227',
    'COMPLEX(3,4,"I")': '#VALUE!',
    'IMSUM("1+i","2+j")': '#VALUE!',
    'IMDIV(1,0)': '#NUM!',
    'IMPOWER("2+3i",3)': '"-46+9i"',
    'IMPOWER("i",2)': '"-1"',
    'IMSQRT(-4)': '"1.22464679914735E-16+2i"',
    'IMLN(0)': '#NUM!',
    'IMCOSH(0)': '"1"',
    'IMSINH(0)': '"0"',
    'IMTAN(0)': '"0"',
    'IMSEC(0)': '"1"',
    'IMSECH(0)': '"1"',
    'IMTAN("1+i")': '"0.271752585319512+1.08392332733869i"',
    'BESSELJ(1,-1)': '#NUM!',
    'BESSELY(0,0)': '#NUM!',
    'BESSELK(1,0)': '0.421024438240708',
    'BESSELK(1,1)': '0.601907230197235',
    'BESSELK(2,3)': '0.647385390948634',
    'BESSELK(0.5,2)': '7.55018355124088',
    'BESSELK(0,1)': '#NUM!',
}

NEWER = ("BITAND", "BITOR", "BITXOR", "BITLSHIFT", "BITRSHIFT", "ERF.PRECISE", "ERFC.PRECISE", "IMCOSH", "IMCOT",
         "IMCSCH", "IMCSC", "IMSECH", "IMSEC", "IMSINH", "IMTAN")

TYPE_TAG = 'IF(ISERROR({c}),"E",IF(ISNUMBER({c}),"N",IF(ISTEXT({c}),"T",IF(ISLOGICAL({c}),"B","?"))))'


def xlsx_formula(name, args):
    prefix = "_xlfn." if name in NEWER else ""
    return f"={prefix}{name}({','.join(args)})"


def shown(tag, text):
    if tag == "?" and text == "":
        return "<empty>"
    if tag == "E":
        return text if text.startswith("#") else "#" + text
    if tag == "B":
        return text
    if tag == "T":
        return '"' + text + '"'
    if tag == "N":
        x = float(text)
        return str(int(x)) if x == int(x) and abs(x) < 1e15 else repr(x)
    raise ValueError("cannot read the peer's value " + repr(text))


def peer_rows(work, source, peer):
    if peer == "LibreOffice":
        subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to", "csv",
                        "--outdir", work, source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = os.path.join(work, "engineering_peer.csv")
    else:
        out = os.path.join(work, "engineering_peer_gnumeric.csv")
        subprocess.run(["ssconvert", "--recalc", source, out], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    with open(out, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def as_number(v):
    try:
        return float(v)
    except ValueError:
        return None


def same(a, b):
    """Equal values; numbers within 1e-9 relative, since LibreOffice writes 15 digits."""
    if a == b:
        return True
    x, y = as_number(a), as_number(b)
    return x is not None and y is not None and abs(x - y) <= 1e-9 * max(1.0, abs(y))


def choose(values):
    """The peers' value: Gnumeric's for numbers (it writes all digits), LibreOffice's otherwise,
    and the one peer that has the function when the other does not."""
    lo, gn = values["LibreOffice"], values["Gnumeric"]
    if lo == "#NAME?":
        return gn
    if as_number(gn) is not None and same(lo, gn):
        return gn
    return lo


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    work = tempfile.mkdtemp(prefix="engineering-peer-")
    book = openpyxl.Workbook()
    sheet = book.active
    for k, (name, args, _) in enumerate(CASES, start=1):
        sheet[f"A{k}"] = xlsx_formula(name, args)
        sheet[f"A{k}"].number_format = "0.00000000000000E+00"
        sheet[f"B{k}"] = "=" + TYPE_TAG.format(c=f"A{k}")
    source = os.path.join(work, "engineering_peer.xlsx")
    book.save(source)
    lo = peer_rows(work, source, "LibreOffice")
    gn = peer_rows(work, source, "Gnumeric")
    version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]
    gversion = subprocess.run(["ssconvert", "--version"], capture_output=True, text=True).stdout.split()[-1]
    lines = [f"// Written by engineering_peer_make.py from LibreOffice {version} and Gnumeric {gversion}; "
             "do not edit."]
    for k, (name, args, rule) in enumerate(CASES):
        values = {"LibreOffice": shown(lo[k][1], lo[k][0]), "Gnumeric": shown(gn[k][1], gn[k][0])}
        formula = f"{name}({','.join(args)})"
        peer = choose(values)
        rule = rule if rule is not None else RULES.get(formula)
        expected = rule if rule is not None else peer
        agree = [p for p, v in values.items() if same(v, expected)]
        differ = [f"{p} gives {v}" for p, v in values.items() if not same(v, expected)]
        if rule is None and differ:
            print(f"{formula}: {'; '.join(differ)}", file=sys.stderr)
        head = ", ".join(agree) if rule is None else "rule here" + (", as " + " and ".join(agree) if agree else "")
        note = "; ".join([head] + differ)
        arg_list = ", ".join(cpp(a) for a in args)
        lines.append(f"{{{cpp(formula)}, {cpp(name)}, {{{arg_list}}}, {cpp(expected)}, {cpp(note)}}},")
    with open(os.path.join(HERE, "engineering_peer_cases.inc"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases written")


if __name__ == "__main__":
    sys.exit(main())
