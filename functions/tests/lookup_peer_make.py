#!/usr/bin/python3
"""Computes the expected values of lookup_peer_test.cpp with LibreOffice Calc.

LibreOffice 7.4 (the peer installed here) has no XLOOKUP or XMATCH, so each of their cases pairs a
call of ours with a formula of the peer's classic functions (MATCH, VLOOKUP, HLOOKUP, LOOKUP, INDEX,
MAXIFS ...) that asks the same question of the same data; the classic lookups are compared with the
same formula. openpyxl writes the formulas into a
workbook, LibreOffice recalculates it and writes CSV, and this script writes the computed values,
tagged with their type, into lookup_peer_cases.inc beside it.

A case whose rule here differs from what the peer's formula gives carries the rule's value and
names the peer's.

Run: /usr/bin/python3 functions/tests/lookup_peer_make.py   (needs soffice and python3-openpyxl)
"""

import csv
import os
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

# Data cells the peer formulas read; the calls of ours spell the same values as array constants.
DATA = {
    "A": [1, 3, 3, 5],
    "B": [5, 3, 3, 1],
    "C": [1, 2, 2, 2, 3],
    "D": ["a", "bc", "bcd"],
    "G": [1, 3, 5],
    "H": [5, 3, 1],
    "I": [1, 2],
    "J": [5, None],
}

# (our function, our arguments as the test writes them, the peer's formula, rule value or None)
# Argument texts: array constants as in formulas; "@" a reference to an empty cell, "@{...}" cells;
# "_" an argument left out.
CASES = [
    ("XMATCH", ["3", "{1,3,3,5}"], "MATCH(3,{1,3,3,5},0)", None),
    ("XMATCH", ["3", "{1,3,3,5}", "0", "-1"], "SUMPRODUCT(MAX((A1:A4=3)*ROW(A1:A4)))", None),
    ("XMATCH", ["4", "{1,3,5}", "-1"], "MATCH(4,{1,3,5},1)", None),
    ("XMATCH", ["4", "{1,3,5}", "1"], 'MATCH(MINIFS(G1:G3,G1:G3,">=4"),G1:G3,0)', None),
    ("XMATCH", ["4", "{5,3,3,1}", "-1"], 'MATCH(MAXIFS(B1:B4,B1:B4,"<=4"),B1:B4,0)', None),
    ("XMATCH", ["4", "{5,3,3,1}", "-1", "-1"],
     'SUMPRODUCT(MAX((B1:B4=MAXIFS(B1:B4,B1:B4,"<=4"))*ROW(B1:B4)))', None),
    ("XMATCH", ["2", "{1,2,2,2,3}", "0", "2"], "MATCH(2,C1:C5,0)", None),
    ("XMATCH", ["4", "{5,3,1}", "-1", "-2"], 'MATCH(MAXIFS(H1:H3,H1:H3,"<=4"),H1:H3,0)', None),
    ("XMATCH", ["4", "{5,3,1}", "1", "-2"], "MATCH(4,{5,3,1},-1)", None),
    ("XMATCH", ['"b?"', '{"a","bc","bcd"}', "2"], 'MATCH("b?",D1:D3,0)', None),
    ("XMATCH", ['"B"', '{"a","b"}'], 'MATCH("B",{"a","b"},0)', None),
    ("XMATCH", ['"5"', '{5,"5"}'], 'MATCH("5",{5,"5"},0)', None),
    ("XMATCH", ["TRUE", "{1,TRUE}"], "MATCH(TRUE,{1,TRUE},0)", "2"),
    ("XMATCH", ['"a~*"', '{"ab","a*"}', "2"], 'MATCH("a~*",{"ab","a*"},0)', "2"),
    ("XMATCH", ["@", "{1,0}"], "MATCH(K1,{1,0},0)", "2"),
    ("XMATCH", ["5", "{1,2;3,4}"], "MATCH(5,{1,2;3,4},0)", "#VALUE!"),
    ("XMATCH", ['"zzz"', "{1,2,3}", "-1", "2"], 'MATCH("zzz",{1,2,3},1)', "3"),
    ("XLOOKUP", ["2", "{1,2,3}", '{"a","b","c"}'], 'HLOOKUP(2,{1,2,3;"a","b","c"},2,0)', None),
    ("XLOOKUP", ["9", "{1;2}", '{"a";"b"}', '"none"'], 'IFNA(VLOOKUP(9,{1,"a";2,"b"},2,0),"none")', None),
    ("XLOOKUP", ["9", "{1;2}", '{"a";"b"}'], 'VLOOKUP(9,{1,"a";2,"b"},2,0)', None),
    ("XLOOKUP", ["4", "{1;3;5}", '{"a";"b";"c"}', "_", "-1"], 'LOOKUP(4,{1;3;5},{"a";"b";"c"})', None),
    ("XLOOKUP", ["2", "{1;2}", "@{5;}"], "VLOOKUP(2,I1:J2,2,0)", "0"),
    ("XLOOKUP", ["3", "{3;3}", '{"a";"b"}', "_", "0", "-1"], 'INDEX({"a";"b"},SUMPRODUCT(MAX(({3;3}=3)*ROW(A1:A2))))',
     None),
    ("XLOOKUP", ["4", "{1;3;5}", '{"a";"b";"c"}', "_", "1"], 'INDEX({"a";"b";"c"},MATCH(MINIFS(G1:G3,G1:G3,">=4"),G1:G3,0))', None),
    # The classic lookups: the peer computes the same formula.
    ("VLOOKUP", ["3", '{1,"a";3,"c"}', "2", "FALSE"], 'VLOOKUP(3,{1,"a";3,"c"},2,FALSE)', None),
    ("VLOOKUP", ["3", '{1,"a";3,"c"}', "2.7", "FALSE"], 'VLOOKUP(3,{1,"a";3,"c"},2.7,FALSE)', None),
    ("VLOOKUP", ["3", '{1,"a";3,"c"}', "0.9", "FALSE"], 'VLOOKUP(3,{1,"a";3,"c"},0.9,FALSE)', "#VALUE!"),
    ("VLOOKUP", ["9", '{1,"a";3,"c"}', "3", "FALSE"], 'VLOOKUP(9,{1,"a";3,"c"},3,FALSE)', "#REF!"),
    ("VLOOKUP", ["2.5", '{1,"a";2,"b";3,"c"}', "2"], 'VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2)', None),
    ("VLOOKUP", ["0.5", '{1,"a";2,"b";3,"c"}', "2"], 'VLOOKUP(0.5,{1,"a";2,"b";3,"c"},2)', None),
    ("VLOOKUP", ["2.5", '{1,"a";2,"b";3,"c"}', "2", "_"], 'VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2,)', None),
    ("VLOOKUP", ['"B*"', '{"abc",1;"bcd",2}', "2", "FALSE"], 'VLOOKUP("B*",{"abc",1;"bcd",2},2,FALSE)', "2"),
    ("VLOOKUP", ["2", "@{1,5;2,}", "2", "FALSE"], "VLOOKUP(2,I1:J2,2,FALSE)", "0"),
    ("HLOOKUP", ["2.5", '{1,2,3;"a","b","c"}', "2"], 'HLOOKUP(2.5,{1,2,3;"a","b","c"},2)', None),
    ("HLOOKUP", ["3", '{1,3;"a","c"}', "3", "FALSE"], 'HLOOKUP(3,{1,3;"a","c"},3,FALSE)', "#REF!"),
    ("LOOKUP", ["2", "{1,2,3;4,5,6}"], "LOOKUP(2,{1,2,3;4,5,6})", None),
    ("LOOKUP", ["4", '{1,"a";4,"b"}'], 'LOOKUP(4,{1,"a";4,"b"})', None),
    ("LOOKUP", ["2.5", "{1;2;3}", "{10,20,30}"], "LOOKUP(2.5,{1;2;3},{10,20,30})", "20"),
    ("LOOKUP", ["3", "{1;2;3}", "{10,20}"], "LOOKUP(3,{1;2;3},{10,20})", "#N/A"),
    ("LOOKUP", ["3", "{1;2;3}", "{10,11;20,21;30,31}"], "LOOKUP(3,{1;2;3},{10,11;20,21;30,31})", "30"),
    ("MATCH", ["2.5", "{1,2,3}"], "MATCH(2.5,{1,2,3})", None),
    ("MATCH", ["2.5", "{3,2,1}", "-1"], "MATCH(2.5,{3,2,1},-1)", None),
    ("MATCH", ["0", "{3,2,1}", "-1"], "MATCH(0,{3,2,1},-1)", None),
    ("MATCH", ["5", "{1,2;3,4}", "0"], "MATCH(5,{1,2;3,4},0)", "#N/A"),
    ("MATCH", ['"x"', "{1,2}", "0.5"], 'MATCH("x",{1,2},0.5)', "#N/A"),
    ("MATCH", ["2", "{1,2,2,2,3}"], "MATCH(2,{1,2,2,2,3})", None),
    ("MATCH", ['"b"', '{1,"a",2,"b"}'], 'MATCH("b",{1,"a",2,"b"})', None),
    ("MATCH", ["@", "{0,1,2}", "0"], "MATCH(K1,{0,1,2},0)", "1"),
]

TYPE_TAG = 'IF(ISERROR({c}),"E",IF(ISNUMBER({c}),"N",IF(ISTEXT({c}),"T",IF(ISLOGICAL({c}),"B","?"))))'


def shown(tag, text):
    if tag == "?" and text == "":
        return "<empty>"
    if tag == "E" or tag == "B":
        return text
    if tag == "T":
        return '"' + text + '"'
    if tag == "N":
        x = float(text)
        return str(int(x)) if x == int(x) else repr(x)
    raise ValueError("cannot read the peer's value " + repr(text))


def xlsx_formula(formula):
    """The formula as a workbook file stores it: functions newer than the file format prefixed."""
    for newer in ("MINIFS(", "MAXIFS(", "IFNA("):
        formula = formula.replace(newer, "_xlfn." + newer)
    return formula


def label(name, args):
    words = []
    for a in args:
        if a == "_":
            words.append("")
        elif a == "@":
            words.append("blank cell")
        elif a.startswith("@"):
            words.append("cells " + a[1:])
        else:
            words.append(a)
    return name + "(" + ",".join(words) + ")"


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    work = tempfile.mkdtemp(prefix="lookup-peer-")
    book = openpyxl.Workbook()
    sheet = book.active
    for column, values in DATA.items():
        for row, value in enumerate(values, start=1):
            if value is not None:
                sheet[f"{column}{row}"] = value
    first = 10
    for k, (_, _, formula, _) in enumerate(CASES):
        sheet[f"X{first + k}"] = "=" + xlsx_formula(formula)
        sheet[f"Y{first + k}"] = "=" + TYPE_TAG.format(c=f"X{first + k}")
    source = os.path.join(work, "lookup_peer.xlsx")
    book.save(source)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to", "csv",
                    "--outdir", work, source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(work, "lookup_peer.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]

    lines = [f"// Written by lookup_peer_make.py from LibreOffice {version}; do not edit."]
    for k, (name, args, formula, rule) in enumerate(CASES):
        row = rows[first + k - 1]
        x = ord("X") - ord("A")
        peer = shown(row[x + 1], row[x])
        expected = peer if rule is None or rule == peer else rule
        if rule is None or rule == peer:
            note = f"LibreOffice: {formula}"
        else:
            note = f"rule here; LibreOffice's {formula} gives {peer}"
        arg_list = ", ".join(cpp(a) for a in args)
        lines.append(f"{{{cpp(label(name, args))}, {cpp(name)}, {{{arg_list}}}, {cpp(expected)}, {cpp(note)}}},")
    with open(os.path.join(HERE, "lookup_peer_cases.inc"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases written")


if __name__ == "__main__":
    sys.exit(main())
