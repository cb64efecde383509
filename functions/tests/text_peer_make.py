#!/usr/bin/python3
"""Computes the expected values of the text, regular-expression and array-shape peer tables
(text_peer_test.cpp, lookup_shape_peer_test.cpp) with LibreOffice Calc and Gnumeric.

Each case is our call and, where the peers lack the function, a formula of theirs that asks the same
question. The peers compute the formulas (peer_runner.py) and this script writes the values into
text_peer_cases.inc, text_regex_peer_cases.inc and lookup_shape_peer_cases.inc beside it. A case
whose rule here differs from a peer keeps the rule's value and its note names what the peer gives.
Patterns: LibreOffice's REGEX where a pattern means the same (Gnumeric has no such function).

Run: /usr/bin/python3 functions/tests/text_peer_make.py   (needs soffice, ssconvert, python3-openpyxl)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_runner  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# (our function, our arguments as formula text, the peer's formula or None for the same call, rule or None)
TEXT = [
    ("CONCATENATE", ['"a"', "1", "TRUE"], None, '"a1TRUE"'),
    ("CONCAT", ['{"a","b";"c","d"}'], None, None),
    ("TEXTJOIN", ['{"-","+"}', "TRUE", '"a"', '"b"', '"c"', '"d"'], None, None),
    ("TEXTJOIN", ['","', "FALSE", '"a"', '""', '"c"'], None, None),
    ("LEFT", ['"abc"'], None, None),
    ("LEFT", ['"abc"', "10"], None, None),
    ("LEFT", ['"abc"', "-1"], None, None),
    ("LEFT", ['"äöü"', "2"], None, None),
    ("RIGHT", ['"abc"', "0"], None, None),
    ("RIGHT", ['"äöü"', "2.9"], None, None),
    ("MID", ['"abc"', "4", "1"], None, None),
    ("MID", ['"abc"', "0", "1"], None, None),
    ("MID", ['"abc"', "1.9", "1.9"], None, None),
    ("MID", ['"a€bc"', "2", "2"], None, None),
    ("LEN", ['"é"'], None, None),
    ("LEN", ["12.5"], None, None),
    ("LEN", ["TRUE"], None, "4"),
    ("LENB", ['"abc"'], None, None),
    ("UPPER", ['"ß"'], None, "\"SS\""),
    ("UPPER", ['"straße"'], None, "\"STRASSE\""),
    ("LOWER", ['"ΟΔΟΣ"'], None, "\"οδος\""),
    ("LOWER", ['"ÀB"'], None, None),
    ("PROPER", ['"hello wORLD 2nd o\'neil"'], None, None),
    ("PROPER", ['"élan vital"'], None, None),
    ("TRIM", ['"  a   b  "'], None, None),
    ("CLEAN", ['CONCATENATE("a",CHAR(10),"b")'], None, None),
    ("REPT", ['"ab"', "3"], None, None),
    ("REPT", ['"ab"', "-1"], None, None),
    ("T", ["5"], None, None),
    ("T", ['"a"'], None, None),
    ("SUBSTITUTE", ['"aaaa"', '"aa"', '"b"'], None, None),
    ("SUBSTITUTE", ['"aaaa"', '"aa"', '"b"', "2"], None, None),
    ("SUBSTITUTE", ['"aaaa"', '"aa"', '"b"', "3"], None, None),
    ("SUBSTITUTE", ['"aaaa"', '"aa"', '"b"', "0"], None, None),
    ("SUBSTITUTE", ['"aaaa"', '""', '"b"'], None, None),
    ("REPLACE", ['"abc"', "5", "1", '"x"'], None, None),
    ("REPLACE", ['"abc"', "2", "0", '"x"'], None, None),
    ("REPLACE", ['"abc"', "0", "1", '"x"'], None, None),
    ("FIND", ['"b"', '"abcb"', "3"], None, None),
    ("FIND", ['"B"', '"abc"'], None, None),
    ("FIND", ['""', '"abc"', "3"], None, "3"),
    ("FIND", ['""', '"abc"', "4"], None, None),
    ("FIND", ['"c"', '"abc"', "3.5"], None, "#VALUE!"),
    ("FIND", ['"c"', '"abcd"', "3.5"], None, None),
    ("SEARCH", ['"B"', '"abc"'], None, None),
    ("SEARCH", ['"b?d"', '"abcde"'], None, None),
    ("SEARCH", ['"~?"', '"a?b"'], None, None),
    ("SEARCH", ['"*c"', '"abc"'], None, None),
    ("SEARCH", ['"i"', '"İ"'], None, "1"),
    ("EXACT", ['"a"', '"A"'], None, None),
    ("EXACT", ["1", '"1"'], None, None),
    ("CHAR", ["65.9"], None, None),
    ("CHAR", ["0"], None, "#VALUE!"),
    ("CHAR", ["256"], None, None),
    ("CODE", ['"A"'], None, None),
    ("CODE", ['""'], None, "#VALUE!"),
    ("UNICHAR", ["8364"], None, None),
    ("UNICHAR", ["0"], None, "#VALUE!"),
    ("UNICHAR", ["55296"], None, "#N/A"),
    ("UNICODE", ['"€"'], None, None),
    ("VALUE", ['"  12  "'], None, None),
    ("VALUE", ['"12%"'], None, None),
    ("VALUE", ['"x"'], None, None),
    ("NUMBERVALUE", ['"1.234,5"', '","', '"."'], None, None),
    ("NUMBERVALUE", ['"12%%"'], None, None),
    ("NUMBERVALUE", ['"1 000"'], None, None),
    ("NUMBERVALUE", ['"1.2.3"'], None, None),
    ("FIXED", ["1234.567"], None, None),
    ("FIXED", ["1234.567", "-2"], None, None),
    ("FIXED", ["-1234.567", "1", "TRUE"], None, None),
    ("FIXED", ["2.5", "0"], None, None),
    ("FIXED", ["1", "128"], None, "#VALUE!"),
    ("DOLLAR", ["-1234.5"], None, '"($1,234.50)"'),
    ("DOLLAR", ["0.125"], None, None),
    ("BAHTTEXT", ["21"], None, '"ยี่สิบเอ็ดบาทถ้วน"'),
    ("BAHTTEXT", ["1234.5"], None, '"หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบสตางค์"'),
    ("ASC", ["12"], None, None),
    # Functions the peers lack, asked through their classic text functions.
    ("TEXTBEFORE", ['"a-b-c"', '"-"'], 'LEFT("a-b-c",FIND("-","a-b-c")-1)', None),
    ("TEXTBEFORE", ['"a-b-c"', '"-"', "-1"], 'LEFT("a-b-c",FIND("|",SUBSTITUTE("a-b-c","-","|",2))-1)', None),
    ("TEXTAFTER", ['"a-b-c"', '"-"', "-1"], 'MID("a-b-c",FIND("|",SUBSTITUTE("a-b-c","-","|",2))+1,99)', None),
    ("TEXTBEFORE", ['"aXb"', '"x"', "1", "1"], 'LEFT("aXb",SEARCH("x","aXb")-1)', None),
    ("TEXTBEFORE", ['"abc"', '"x"'], 'LEFT("abc",IF(ISERROR(FIND("x","abc")),NA(),1))', None),
    ("VALUETOTEXT", ["1.5"], "T(1.5&\"\")", None),
]

REGEX = [
    ("REGEXEXTRACT", ['"a1b22c333"', '"\\d+"'], 'REGEX("a1b22c333","[0-9]+")', None),
    ("REGEXEXTRACT", ['"a1b22c333"', '"x"'], 'REGEX("a1b22c333","x")', None),
    ("REGEXEXTRACT", ['"2024-05"', '"\\d+-\\d+"'], 'REGEX("2024-05","\\d+-\\d+")', None),
    ("REGEXEXTRACT", ['"Hello World"', '"w\\w+"', "0", "1"], 'REGEX("Hello World","(?i)w\\w+")', None),
    ("REGEXREPLACE", ['"a1b2c3"', '"\\d"', '"*"'], 'REGEX("a1b2c3","\\d","*","g")', None),
    ("REGEXREPLACE", ['"a1b2c3"', '"\\d"', '"*"', "2"], 'REGEX("a1b2c3","\\d","*",2)', None),
    ("REGEXREPLACE", ['"a1b2c3"', '"\\d"', '"*"', "4"], 'REGEX("a1b2c3","\\d","*",4)', None),
    ("REGEXREPLACE", ['"2024-05"', '"(\\d+)-(\\d+)"', '"$2/$1"'], 'REGEX("2024-05","(\\d+)-(\\d+)","$2/$1")', None),
    ("REGEXREPLACE", ['"ab"', '"(a)"', '"$1x"'], 'REGEX("ab","(a)","$1x")', None),
    ("REGEXREPLACE", ['"ABC"', '"b"', '"x"', "0", "1"], 'REGEX("ABC","(?i)b","x","g")', None),
    ("REGEXREPLACE", ['"a b  c"', '"\\s+"', '"_"'], 'REGEX("a b  c","\\s+","_","g")', None),
    ("REGEXTEST", ['"abc"', '"B"'], 'NOT(ISNA(REGEX("abc","B")))', None),
    ("REGEXTEST", ['"abc"', '"B"', "1"], 'NOT(ISNA(REGEX("abc","(?i)B")))', None),
    ("REGEXTEST", ['"abc"', '"^a.c$"'], 'NOT(ISNA(REGEX("abc","^a.c$")))', None),
    ("REGEXTEST", ['"abc"', '"a(?=b)"'], 'NOT(ISNA(REGEX("abc","a(?=b)")))', "#VALUE!"),
    ("REGEXTEST", ['"abc"', '"("'], 'NOT(ISNA(REGEX("abc","(")))', "#VALUE!"),
]

SHAPE = [
    ("INDEX", ["{1,2;3,4}", "2", "1"], None, None),
    ("INDEX", ["{1,2;3,4}", "1.9", "2.9"], None, None),
    ("INDEX", ["{1,2;3,4}", "3", "1"], None, None),
    ("INDEX", ["{1,2;3,4}", "-1"], None, "#VALUE!"),
    ("INDEX", ["{1,2,3}", "2"], None, None),
    ("INDEX", ["{1;2;3}", "2"], None, None),
    ("INDEX", ["5", "1", "1"], None, "5"),
    ("INDEX", ["{1,2;3,4}", "1", "1", "2"], None, None),
    ("ROWS", ["{1,2;3,4;5,6}"], None, None),
    ("ROWS", ["7"], None, None),
    ("COLUMNS", ['"x"'], None, None),
    ("COLUMNS", ["{1,2,3}"], None, None),
    ("TRANSPOSE", ["5"], None, None),
    ("ADDRESS", ["1", "1"], None, None),
    ("ADDRESS", ["2", "3", "2"], None, None),
    ("ADDRESS", ["2", "3", "3"], None, None),
    ("ADDRESS", ["2", "3", "4"], None, None),
    ("ADDRESS", ["2", "3", "1", "FALSE"], None, None),
    ("ADDRESS", ["2", "3", "4", "FALSE"], None, None),
    ("ADDRESS", ["2", "3", "2", "FALSE"], None, None),
    ("ADDRESS", ["1", "1", "1", "TRUE", '"Sheet1"'], None, None),
    ("ADDRESS", ["1", "1", "1", "TRUE", '"My Sheet"'], None, None),
    ("ADDRESS", ["1", "1", "1", "TRUE", '"O\'Neil"'], None, None),
    ("ADDRESS", ["1", "1", "1", "TRUE", '"2024"'], None, "\"'2024'!$A$1\""),
    ("ADDRESS", ["1", "1", "1", "TRUE", '""'], None, '"!$A$1"'),
    ("ADDRESS", ["0", "1"], None, None),
    ("ADDRESS", ["1", "16385"], None, None),
    ("ADDRESS", ["1", "1", "5"], None, "#VALUE!"),
    ("ADDRESS", ["1.9", "2.2"], None, None),
    ("ADDRESS", ["1", "16384"], None, None),
]

NEWER = {"CONCAT(": "_xlfn.CONCAT(", "TEXTJOIN(": "_xlfn.TEXTJOIN(", "NUMBERVALUE(": "_xlfn.NUMBERVALUE(",
         "UNICHAR(": "_xlfn.UNICHAR(", "UNICODE(": "_xlfn.UNICODE(", "REGEX(": "_xlfn.ORG.LIBREOFFICE.REGEX("}


def xlsx_formula(formula):
    out = ""
    i = 0
    while i < len(formula):
        for plain, stored in NEWER.items():
            if formula.startswith(plain, i) and (i == 0 or not formula[i - 1].isalpha()):
                out += stored
                i += len(plain)
                break
        else:
            out += formula[i]
            i += 1
    return out


def label(name, args):
    return name + "(" + ",".join("" if a == "_" else a for a in args) + ")"


def write(cases, file_name, versions, gnumeric=True):
    formulas = [xlsx_formula(f or peer_runner.call_formula(n, a)) for n, a, f, _ in cases]
    lo, gn = peer_runner.compute(formulas)
    lines = [f"// Written by text_peer_make.py from LibreOffice {versions[0]} and Gnumeric {versions[1]}; do not edit."]
    for k, (name, args, formula, rule) in enumerate(cases):
        expected, note = peer_runner.choose(rule, lo[k], gn[k], formula or peer_runner.call_formula(name, args),
                                               gnumeric)
        arg_list = ", ".join(peer_runner.cpp(a) for a in args)
        lines.append(f"{{{peer_runner.cpp(label(name, args))}, {peer_runner.cpp(name)}, {{{arg_list}}}, "
                     f"{peer_runner.cpp(expected)}, {peer_runner.cpp(note)}}},")
    with open(os.path.join(HERE, file_name), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{file_name}: {len(cases)} cases")


def main():
    versions = peer_runner.versions()
    write(TEXT, "text_peer_cases.inc", versions)
    write(REGEX, "text_regex_peer_cases.inc", versions, gnumeric=False)
    write(SHAPE, "lookup_shape_peer_cases.inc", versions)


if __name__ == "__main__":
    sys.exit(main())
