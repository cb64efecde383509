#!/usr/bin/python3
"""Compares the cell formats, conditional formats and data validations of two workbook packages as
openpyxl reads them; prints each difference and exits 1 when there is any.

usage: json_roundtrip_compare.py EXPECTED.xlsx ACTUAL.xlsx
"""
import sys

import openpyxl


def color(c):
    if c is None:
        return None
    kind = c.type
    if kind == "rgb":
        value = c.rgb if isinstance(c.rgb, str) else None
        return ("rgb", value[-6:].upper() if value else None)
    if kind == "theme":
        return ("theme", c.theme, round(c.tint or 0.0, 3))
    if kind == "indexed":
        return ("indexed", c.indexed)
    return (kind,)


def font(f):
    if f is None:
        return None
    return (f.name, float(f.sz) if f.sz is not None else None, bool(f.b), bool(f.i), f.u or None,
            bool(f.strike), color(f.color), f.vertAlign or None)


def fill(f):
    if f is None or getattr(f, "patternType", None) in (None, "none"):
        return None
    return (f.patternType, color(f.fgColor), color(f.bgColor) if f.patternType != "solid" else None)


def side(s):
    if s is None or s.style is None:
        return None
    return (s.style, color(s.color))


def border(b):
    if b is None:
        return None
    sides = (side(b.left), side(b.right), side(b.top), side(b.bottom))
    diagonal = side(b.diagonal)
    return sides + ((diagonal, bool(b.diagonalDown), bool(b.diagonalUp)) if diagonal else (None,))


def alignment(a):
    return (a.horizontal if a.horizontal != "general" else None, a.vertical if a.vertical != "bottom" else None,
            bool(a.wrap_text), bool(a.shrink_to_fit), int(a.indent or 0), int(a.text_rotation or 0))


def cells(ws):
    out = {}
    for row in ws.iter_rows():
        for c in row:
            if not c.has_style:
                continue
            out[c.coordinate] = {
                "font": font(c.font),
                "fill": fill(c.fill),
                "border": border(c.border),
                "number_format": c.number_format,
                "alignment": alignment(c.alignment),
                "protection": (bool(c.protection.locked), bool(c.protection.hidden)),
            }
    return out


def dxf(d):
    if d is None:
        return None
    return (font(d.font) if d.font else None, fill(d.fill) if d.fill else None,
            border(d.border) if d.border else None, d.numFmt.formatCode if d.numFmt else None)


def cond_color(c):
    return color(c) if c is not None else None


def rules(ws):
    out = []
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            entry = [str(cf.sqref), r.type, r.operator, tuple(r.formula or ()), r.text, r.timePeriod,
                     r.rank, bool(r.percent), bool(r.bottom), r.aboveAverage, r.equalAverage, r.stdDev,
                     r.priority, bool(r.stopIfTrue), dxf(r.dxf)]
            if r.colorScale is not None:
                entry.append(tuple((v.type, v.val) for v in r.colorScale.cfvo))
                entry.append(tuple(cond_color(c) for c in r.colorScale.color))
            if r.dataBar is not None:
                entry.append(tuple((v.type, v.val) for v in r.dataBar.cfvo))
                entry.append(cond_color(r.dataBar.color))
            if r.iconSet is not None:
                entry.append((r.iconSet.iconSet, bool(r.iconSet.reverse), r.iconSet.showValue))
                entry.append(tuple((v.type, v.val) for v in r.iconSet.cfvo))
            out.append(tuple(entry))
    return sorted(out, key=repr)


def validations(ws):
    out = []
    for v in ws.data_validations.dataValidation:
        out.append((str(v.sqref), v.type, v.operator, v.formula1, v.formula2, bool(v.allow_blank),
                    bool(v.showDropDown), v.promptTitle, v.prompt, bool(v.showInputMessage), v.errorTitle,
                    v.error, v.errorStyle, bool(v.showErrorMessage)))
    return sorted(out, key=repr)


def describe(path):
    wb = openpyxl.load_workbook(path)
    return {ws.title: {"cells": cells(ws), "rules": rules(ws), "validations": validations(ws)}
            for ws in wb.worksheets}


def main():
    expected, actual = describe(sys.argv[1]), describe(sys.argv[2])
    problems = []
    if list(expected) != list(actual):
        problems.append(f"sheets {list(expected)} != {list(actual)}")
    for name in expected:
        if name not in actual:
            continue
        e, a = expected[name], actual[name]
        for cell in sorted(set(e["cells"]) | set(a["cells"])):
            ec, ac = e["cells"].get(cell), a["cells"].get(cell)
            if ec != ac:
                problems.append(f"{name}!{cell}: {ec} != {ac}")
        for key in ("rules", "validations"):
            if e[key] != a[key]:
                problems.append(f"{name} {key}: {e[key]} != {a[key]}")
    for p in problems[:40]:
        print(p)
    print(f"{sum(len(s['cells']) for s in expected.values())} styled cells, "
          f"{sum(len(s['rules']) for s in expected.values())} rules, "
          f"{sum(len(s['validations']) for s in expected.values())} validations compared; "
          f"{len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
