#!/usr/bin/env python3
"""Other spreadsheet programs read what the XLSX writer writes.

The sample tool (argument 1) writes a few workbooks and expected.json. Then:
  * openpyxl reads each file directly;
  * LibreOffice (headless) converts each file to .xlsx and the first sheets to CSV, in one batch each;
  * Gnumeric's ssconvert converts each file to .xlsx, and must print nothing on standard error.
The files re-saved by LibreOffice and Gnumeric are read with openpyxl, so every peer is checked for
the same things: sheet names, values, formulas, styles, merged ranges and sizes. What a peer keeps
in its view rather than its file is asked of the peer itself: LibreOffice runs a small Basic macro
that reports each sheet's visibility and frozen panes as it loaded them, and Gnumeric's own XML
form gives the same. openpyxl must read our files without a warning. Exit status 77 (skipped) when
a peer is missing.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET

SKIP = 77


def fail(problems):
    for p in problems:
        print("FAIL:", p)
    print(f"{len(problems)} problem(s)")
    sys.exit(1)


def have_peers():
    missing = []
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        missing.append("openpyxl")
    for tool in ("soffice", "ssconvert"):
        if shutil.which(tool) is None:
            missing.append(tool)
    return missing


def serial_to_datetime(serial):
    return datetime.datetime(1899, 12, 30) + datetime.timedelta(days=serial)


def normal_formula(text):
    text = text.lstrip("=")
    text = text.replace("$", "").replace(" ", "").replace("'", "")
    text = re.sub(r"_xlfn\.|_xlws\.", "", text, flags=re.I)
    return text.upper()


def normal_format(code):
    return code.replace("\\", "").replace('"', "").lower()


def same_value(expected, got):
    kind = expected["t"]
    want = expected["v"]
    if kind == "n":
        if isinstance(got, datetime.datetime):
            return abs((got - serial_to_datetime(want)).total_seconds()) < 1
        if isinstance(got, bool) or not isinstance(got, (int, float)):
            return False
        return abs(got - want) <= 1e-9 * max(1.0, abs(want))
    if kind == "b":
        return got is want or (isinstance(got, (int, float)) and not isinstance(got, bool) and bool(got) == want)
    if kind == "e":
        return got == want
    if kind == "s":
        return got == want
    return got is None or got == ""


def rgb_of(color):
    if color is None or getattr(color, "type", None) != "rgb" or not isinstance(color.rgb, str):
        return None
    return color.rgb[-6:].upper()


def check_workbook(label, path, expected, peer, problems, views=True):
    """`peer`: a file re-saved by another program (cells marked as not peer-stable are skipped);
    `views`: whether sheet states and frozen panes are expected to survive in the file."""
    import openpyxl

    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            values = openpyxl.load_workbook(path, data_only=True)
            formulas = openpyxl.load_workbook(path, data_only=False)
    except Exception as e:  # noqa: BLE001
        problems.append(f"{label}: openpyxl cannot read {path}: {e}")
        return
    if not peer:
        for w in caught:
            # openpyxl drops the Excel 2010 extensions of flat data bars, with a warning.
            if expected["file"] == RULES_FILE and str(w.message) == OPENPYXL_DROPS_EXTENSION:
                continue
            problems.append(f"{label}: openpyxl warns about {expected['file']}: {w.message}")
    names = [s["name"] for s in expected["sheets"]]
    if values.sheetnames != names:
        problems.append(f"{label}: sheet names {values.sheetnames}, expected {names}")
        return
    for sheet in expected["sheets"]:
        ws = values[sheet["name"]]
        wf = formulas[sheet["name"]]
        where = f"{label} {expected['file']} {sheet['name']}"
        hidden = ws.sheet_state != "visible"
        if views and hidden != sheet["hidden"]:
            problems.append(f"{where}: state {ws.sheet_state}")
        if views and (ws.freeze_panes or None) != sheet["freeze"]:
            problems.append(f"{where}: frozen at {ws.freeze_panes}, expected {sheet['freeze']}")
        merges = sorted(str(r) for r in ws.merged_cells.ranges)
        if merges != sorted(sheet["merges"]):
            problems.append(f"{where}: merges {merges}, expected {sheet['merges']}")
        for col, pixels in sheet["cols"].items():
            width = ws.column_dimensions[col].width
            chars = (pixels - 5) / 7
            if width is None or abs(width - chars) > 1.0:
                problems.append(f"{where}: column {col} width {width}, expected about {chars:.2f}")
        for row, pixels in sheet["rows"].items():
            height = ws.row_dimensions[int(row)].height
            if height is None or abs(height - pixels * 0.75) > 0.6:
                problems.append(f"{where}: row {row} height {height}, expected {pixels * 0.75}")
        for ref, cell in sheet["cells"].items():
            if peer and not cell["peers"]:
                continue
            c = ws[ref]
            if not same_value(cell, c.value):
                problems.append(f"{where}!{ref}: value {c.value!r}, expected {cell['v']!r}")
            f = wf[ref].value
            if cell["f"] is not None:
                text = f.text if hasattr(f, "text") else f
                if not isinstance(text, str) or normal_formula(text) != normal_formula(cell["f"]):
                    problems.append(f"{where}!{ref}: formula {text!r}, expected {cell['f']!r}")
            if c.font.b != cell["bold"] and not (cell["bold"] is False and not c.font.b):
                problems.append(f"{where}!{ref}: bold {c.font.b}")
            if bool(c.font.i) != cell["italic"]:
                problems.append(f"{where}!{ref}: italic {c.font.i}")
            if cell["color"] is not None and rgb_of(c.font.color) != cell["color"]:
                problems.append(f"{where}!{ref}: font colour {c.font.color}")
            if cell["fill"] is not None:
                fill = c.fill
                if fill.fill_type != "solid" or rgb_of(fill.fgColor) != cell["fill"]:
                    problems.append(f"{where}!{ref}: fill {fill.fill_type} {rgb_of(fill.fgColor)}")
            if cell["border_bottom"] is not None and c.border.bottom.style != cell["border_bottom"]:
                problems.append(f"{where}!{ref}: bottom border {c.border.bottom.style}")
            if cell["halign"] is not None and c.alignment.horizontal != cell["halign"]:
                problems.append(f"{where}!{ref}: alignment {c.alignment.horizontal}")
            if cell["wrap"] and not c.alignment.wrap_text:
                problems.append(f"{where}!{ref}: no wrap")
            if cell["numfmt"] != "General" and normal_format(c.number_format) != normal_format(cell["numfmt"]):
                problems.append(f"{where}!{ref}: number format {c.number_format!r}, expected {cell['numfmt']!r}")


# rules.xlsx: a conditional format and a data bar over B2:B4, the table "Sales_Table" with a totals
# row over A1:B5, a note at A2 and a threaded comment with one reply at A3.
RULES_FILE = "rules.xlsx"
OPENPYXL_DROPS_EXTENSION = "Unknown extension is not supported and will be removed"

# What Gnumeric reports on standard error about the features of rules.xlsx that it does not read
# (data bars, notes, table parts); anything else it reports is still a problem.
GNUMERIC_UNREAD = re.compile(
    r"^(.*Ignoring unhandled conditional format of type 'dataBar'"
    r"|Unexpected element '(cfvo|color|extLst|tableParts)' in state :"
    r"|\s*worksheet( -> \w+)*"
    r"|Unhandled object of type Note)\s*$")


def gnumeric_errors(expected, res):
    """What Gnumeric reported on standard error, less what it says of the features it does not read."""
    lines = res.stderr.splitlines()
    if expected["file"] == RULES_FILE:
        lines = [line for line in lines if not GNUMERIC_UNREAD.match(line)]
    res.stderr = "\n".join(lines)
    return res.stderr.strip()


def check_related(label, path, problems):
    import openpyxl

    try:
        ws = openpyxl.load_workbook(path)["Sales"]
    except Exception as e:  # noqa: BLE001
        problems.append(f"{label}: openpyxl cannot read {path}: {e}")
        return
    rules = [r.type for cf in ws.conditional_formatting for r in cf.rules]
    if sorted(rules) != ["cellIs", "dataBar"]:
        problems.append(f"{label} {RULES_FILE}: conditional formats {rules}")
    names = list(ws.tables.keys())
    table = ws.tables["Sales_Table"] if "Sales_Table" in names else None
    if table is None or table.ref != "A1:B5" or not table.totalsRowCount:
        problems.append(f"{label} {RULES_FILE}: tables {names}")
    note = ws["A2"].comment
    if note is None or note.text != 'Checked <twice> & "signed"':
        problems.append(f"{label} {RULES_FILE}: note {note.text if note else None!r}")
    thread = ws["A3"].comment
    if thread is None or not thread.text.startswith("Why three?"):
        problems.append(f"{label} {RULES_FILE}: threaded comment {thread.text if thread else None!r}")


LO_MACRO = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub ReportViews
  Dim args(0) As New com.sun.star.beans.PropertyValue
  args(0).Name = &quot;Hidden&quot;
  args(0).Value = True
  n = FreeFile
  Open Environ(&quot;QUORVEL_LO_REPORT&quot;) For Output As #n
  For Each f In Split(Environ(&quot;QUORVEL_LO_FILES&quot;), &quot;|&quot;)
    doc = StarDesktop.loadComponentFromURL(ConvertToURL(f), &quot;_blank&quot;, 0, args())
    ctrl = doc.getCurrentController()
    sheets = doc.getSheets()
    For i = 0 To sheets.getCount() - 1
      sh = sheets.getByIndex(i)
      frozen = &quot;-&quot;
      If sh.isVisible() Then
        ctrl.setActiveSheet(sh)
        If ctrl.hasFrozenPanes() Then frozen = ctrl.getSplitColumn() &amp; &quot;,&quot; &amp; ctrl.getSplitRow()
      End If
      Print #n, f &amp; Chr(9) &amp; sh.getName() &amp; Chr(9) &amp; sh.isVisible() &amp; Chr(9) &amp; frozen
    Next
    doc.close(True)
  Next
  Close #n
End Sub
</script:module>
"""


def split_of(freeze):
    """"B3" -> "1,2": the columns and rows left of and above the frozen cell."""
    if freeze is None:
        return "-"
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", freeze)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return f"{col - 1},{int(m.group(2)) - 1}"


def check_views(label, reported, expected, problems):
    """`reported`: {(file, sheet): (hidden, frozen "cols,rows" or "-")}."""
    for e in expected:
        for sheet in e["sheets"]:
            got = reported.get((e["file"], sheet["name"]))
            if got is None:
                problems.append(f"{label}: no sheet {sheet['name']} in {e['file']}")
                continue
            hidden, frozen = got
            if hidden != sheet["hidden"]:
                problems.append(f"{label} {e['file']} {sheet['name']}: hidden {hidden}")
            if not hidden and frozen != split_of(sheet["freeze"]):
                problems.append(f"{label} {e['file']} {sheet['name']}: frozen {frozen}, expected {split_of(sheet['freeze'])}")


def gnumeric_views(path):
    """Sheet visibility and frozen panes as Gnumeric's own XML form records them."""
    tree = ET.parse(path)
    ns = {"gnm": "http://www.gnumeric.org/v10.dtd"}
    out = {}
    for sheet in tree.getroot().iter("{http://www.gnumeric.org/v10.dtd}Sheet"):
        name = sheet.find("gnm:Name", ns).text
        hidden = sheet.get("Visibility") != "GNM_SHEET_VISIBILITY_VISIBLE"
        frozen = "-"
        panes = sheet.find("gnm:SheetLayout/gnm:FreezePanes", ns)
        if panes is not None:
            frozen = split_of(panes.get("UnfrozenTopLeft"))
        out[name] = (hidden, frozen)
    return out


DML_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
OBJECT_FIXTURES = ("objects_openpyxl.xlsx", "objects_lo.xlsx", "objects_lo_shapes.xlsx")


def objects_summary(path):
    """What openpyxl reads of a file's sheet rules and objects, in a form two files can be compared by.

    Rule priorities become ranks (a save numbers them afresh), and ranges become sorted cell ranges.
    Pictures are counted in the package, which openpyxl does not keep without an imaging library.
    """
    import zipfile
    import openpyxl

    wb = openpyxl.load_workbook(path)
    out = {}
    for ws in wb.worksheets:
        s = {}
        s["validations"] = sorted(
            (sorted(str(ws_range) for ws_range in dv.sqref.ranges), dv.type, dv.operator or "between",
             (dv.formula1 or "").lstrip("="), None if dv.type in ("list", "custom") else dv.formula2,
             bool(dv.showDropDown), bool(dv.allowBlank),
             bool(dv.showErrorMessage), bool(dv.showInputMessage), dv.errorStyle or "stop", dv.error, dv.errorTitle,
             dv.prompt, dv.promptTitle)
            for dv in ws.data_validations.dataValidation)
        af = ws.auto_filter
        s["autofilter"] = (af.ref, [(fc.colId, sorted(fc.filters.filter) if fc.filters else None,
                                     bool(fc.filters.blank) if fc.filters else None) for fc in af.filterColumn])
        p = ws.protection
        s["protection"] = {k: getattr(p, k) for k in (
            "sheet", "password", "algorithmName", "hashValue", "saltValue", "spinCount", "formatCells",
            "formatColumns", "formatRows", "insertColumns", "insertRows", "deleteColumns", "deleteRows", "sort",
            "autoFilter", "selectLockedCells", "selectUnlockedCells")}
        if s["protection"]["password"]:
            s["protection"]["password"] = s["protection"]["password"].upper()
        rules = []
        for cf in ws.conditional_formatting:
            for r in cf.rules:
                detail = None
                if r.type == "colorScale":
                    detail = [(v.type, v.val) for v in r.colorScale.cfvo] + [c.rgb for c in r.colorScale.color]
                elif r.type == "dataBar":
                    color = r.dataBar.color.rgb if r.dataBar.color else None
                    detail = [(v.type, v.val) for v in r.dataBar.cfvo] + [color]
                elif r.type == "iconSet":
                    detail = [r.iconSet.iconSet, bool(r.iconSet.reverse)] + [(v.type, v.val) for v in r.iconSet.cfvo]
                if detail:  # the lowest and highest value carry no number
                    detail = [(d[0], None) if isinstance(d, tuple) and d[0] in ("min", "max") else d
                              for d in detail]
                rules.append((r.priority, sorted(str(x) for x in cf.sqref.ranges), r.type, r.operator,
                              list(r.formula or []), detail))
        rules.sort(key=lambda r: r[0])
        s["cond_formats"] = [r[1:] for r in rules]
        s["tables"] = sorted((t.displayName, t.ref, t.totalsRowCount or 0,
                              [(c.name, c.totalsRowFunction, c.totalsRowLabel) for c in t.tableColumns])
                             for t in ws.tables.values())
        s["comments"] = sorted((c.coordinate, c.comment.text, c.comment.author)
                               for row in ws.iter_rows() for c in row if c.comment is not None)
        s["hyperlinks"] = sorted((c.coordinate, c.hyperlink.target, c.hyperlink.location)
                                 for row in ws.iter_rows() for c in row if c.hyperlink is not None)
        s["merges"] = sorted(str(m) for m in ws.merged_cells.ranges)
        s["print"] = (ws.page_setup.orientation or "portrait", ws.page_setup.paperSize, ws.page_setup.scale or 100,
                      bool(ws.print_options.gridLines), bool(ws.print_options.horizontalCentered),
                      # margins are kept in single precision
                      *(round(m, 6) for m in (ws.page_margins.left, ws.page_margins.right, ws.page_margins.top,
                                              ws.page_margins.bottom)),
                      ws.oddHeader.center.text, ws.oddFooter.right.text)
        s["values"] = [[c.value for c in row] for row in ws.iter_rows()]
        out[ws.title] = s
    with zipfile.ZipFile(path) as z:
        out["pictures"] = sorted(len(z.read(n)) for n in z.namelist() if n.startswith("xl/media/"))
        # Shapes: the preset geometry, fill colour and text of each, from the drawing parts.
        shapes = []
        for n in sorted(z.namelist()):
            if not re.fullmatch(r"xl/drawings/drawing\d+\.xml", n):
                continue
            root = ET.fromstring(z.read(n))
            for sp in root.iter("{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}sp"):
                geom = sp.find(".//{http://schemas.openxmlformats.org/drawingml/2006/main}prstGeom")
                fill = sp.find("./{*}spPr/{*}solidFill/{*}srgbClr")
                text = "".join(t.text or "" for t in sp.iter(f"{{{DML_NS}}}t"))
                shapes.append((geom.get("prst") if geom is not None else None,
                               fill.get("val").upper() if fill is not None else None, text))
        out["shapes"] = sorted(shapes)
    return out


def compare_summaries(label, want, got, problems):
    for key in sorted(set(want) | set(got)):
        if key in ("pictures", "shapes"):
            if want.get(key) != got.get(key):
                problems.append(f"{label}: {key} {got.get(key)}, expected {want.get(key)}")
            continue
        for field in sorted(set(want.get(key, {})) | set(got.get(key, {}))):
            a = want.get(key, {}).get(field)
            b = got.get(key, {}).get(field)
            if a != b:
                problems.append(f"{label}: sheet {key} {field}: {b!r}, expected {a!r}")


def check_resaved(tool, work, profile, problems):
    """Our save of each object fixture reads, in openpyxl and in LibreOffice, as the fixture does."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    ours_dir = os.path.join(work, "resaved")
    os.makedirs(ours_dir)
    originals, ours = [], []
    for name in OBJECT_FIXTURES:
        original = os.path.join(here, name)
        mine = os.path.join(ours_dir, name)
        res = run([tool, "--resave", original, mine])
        if res.returncode != 0:
            problems.append(f"saving {name} again failed: {res.stderr.strip()}")
            continue
        originals.append(original)
        ours.append(mine)
        try:
            compare_summaries(f"openpyxl on our save of {name}", objects_summary(original), objects_summary(mine),
                              problems)
        except Exception as e:  # noqa: BLE001
            problems.append(f"openpyxl cannot read our save of {name}: {e}")
    lo_originals = os.path.join(work, "lo-originals")
    lo_ours = os.path.join(work, "lo-resaved")
    for files, out_dir in ((originals, lo_originals), (ours, lo_ours)):
        run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", "xlsx", "--outdir", out_dir]
            + files)
    for path in ours:
        name = os.path.basename(path)
        a = os.path.join(lo_originals, name)
        b = os.path.join(lo_ours, name)
        if not os.path.exists(a) or not os.path.exists(b):
            problems.append(f"LibreOffice did not convert {name} (fixture or our save)")
            continue
        compare_summaries(f"LibreOffice on our save of {name}", objects_summary(a), objects_summary(b), problems)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600, **kw)


def main():
    if len(sys.argv) != 2:
        print("usage: peers_read_test.py SAMPLE_TOOL")
        return 2
    missing = have_peers()
    if missing:
        print("skipped: missing", ", ".join(missing))
        return SKIP
    problems = []
    work = tempfile.mkdtemp(prefix="quorvel-peers-")
    try:
        made = run([sys.argv[1], work])
        if made.returncode != 0:
            fail([f"sample tool failed: {made.stderr}"])
        expected = json.load(open(os.path.join(work, "expected.json"), encoding="utf-8"))
        files = [os.path.join(work, e["file"]) for e in expected]

        for e, path in zip(expected, files):
            check_workbook("openpyxl", path, e, False, problems)
            if e["file"] == RULES_FILE:
                check_related("openpyxl", path, problems)

        # LibreOffice: one batch to .xlsx, one to CSV of every sheet's shown values.
        profile = "file://" + os.path.join(work, "lo-profile")
        lo_dir = os.path.join(work, "lo")
        res = run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", "xlsx",
                   "--outdir", lo_dir] + files)
        for e in expected:
            out = os.path.join(lo_dir, e["file"])
            if not os.path.exists(out):
                problems.append(f"LibreOffice did not convert {e['file']}: {res.stdout} {res.stderr}")
            else:
                check_workbook("LibreOffice", out, e, True, problems, views=False)
                if e["file"] == RULES_FILE:
                    check_related("LibreOffice", out, problems)
        # The profile exists now; a macro in it reports what LibreOffice loaded into its views.
        module = os.path.join(work, "lo-profile", "user", "basic", "Standard", "Module1.xba")
        with open(module, "w", encoding="utf-8") as m:
            m.write(LO_MACRO)
        report = os.path.join(work, "lo-views.txt")
        env = dict(os.environ, QUORVEL_LO_REPORT=report, QUORVEL_LO_FILES="|".join(files))
        run(["soffice", f"-env:UserInstallation={profile}", "--headless",
             "vnd.sun.star.script:Standard.Module1.ReportViews?language=Basic&location=application"], env=env)
        reported = {}
        if os.path.exists(report):
            for line in open(report, encoding="utf-8"):
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 4:
                    reported[(os.path.basename(parts[0]), parts[1])] = (parts[2] != "True", parts[3])
        check_views("LibreOffice", reported, expected, problems)
        csv_dir = os.path.join(work, "lo-csv")
        csv_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"
        run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", csv_filter,
             "--outdir", csv_dir, files[0]])
        shown = {}
        data_csv = os.path.join(csv_dir, "basic-Data.csv")
        if not os.path.exists(data_csv):
            problems.append(f"LibreOffice wrote no CSV of the Data sheet: {os.listdir(csv_dir) if os.path.isdir(csv_dir) else '-'}")
        else:
            import csv
            rows = list(csv.reader(open(data_csv, encoding="utf-8")))
            for r, row in enumerate(rows, start=1):
                for c, text in enumerate(row):
                    shown[f"{chr(ord('A') + c)}{r}"] = text
            for ref, want in {"B2": "1,234.50", "C2": "25.00%", "D2": "2024-01-01", "D3": "2024-02-29",
                              "E2": "TRUE", "A6": "#N/A", "B6": "#DIV/0!", "B5": "1,227.63", "C5": "big",
                              "A2": 'Alpha & <Beta> "q"', "A3": "  spaced  "}.items():
                if shown.get(ref) != want:
                    problems.append(f"LibreOffice CSV {ref}: {shown.get(ref)!r}, expected {want!r}")

        check_resaved(sys.argv[1], work, profile, problems)

        # Gnumeric: each file to .xlsx; nothing may be reported on standard error.
        gn_dir = os.path.join(work, "gnumeric")
        os.makedirs(gn_dir)
        for e, path in zip(expected, files):
            out = os.path.join(gn_dir, e["file"])
            res = run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2", path, out])
            if res.returncode != 0 or gnumeric_errors(e, res):
                problems.append(f"Gnumeric on {e['file']}: status {res.returncode}, stderr {res.stderr.strip()!r}")
            if os.path.exists(out):
                check_workbook("Gnumeric", out, e, True, problems, views=False)
            else:
                problems.append(f"Gnumeric did not convert {e['file']}")
            native = os.path.join(gn_dir, e["file"] + ".xml")
            res = run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax:0", path, native])
            if res.returncode != 0 or gnumeric_errors(e, res) or not os.path.exists(native):
                problems.append(f"Gnumeric XML of {e['file']}: status {res.returncode}, stderr {res.stderr.strip()!r}")
            else:
                views = {(e["file"], name): v for name, v in gnumeric_views(native).items()}
                check_views("Gnumeric", views, [e], problems)
    finally:
        if os.environ.get("QUORVEL_KEEP_PEER_FILES"):
            print("files kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if problems:
        fail(problems)
    print("LibreOffice, Gnumeric and openpyxl read the samples back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
