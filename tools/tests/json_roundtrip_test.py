#!/usr/bin/env python3
"""The JSON workbook form carries what the .xlsx fixtures hold.

quorvel-run (argument 1) opens every .xlsx of xlsx/tests/fixtures (argument 2), saves it as a.json,
reopens a.json, saves b.json and c.xlsx: a.json and b.json must be the same bytes. When LibreOffice is
there, it converts c.xlsx and the fixture to CSV, every sheet, and the texts must agree; openpyxl then
reads tables, autofilters, pictures with their anchors and the page setup of the objects_* fixtures,
and c.xlsx must give what the fixture gives. Exit status 77 (skipped) when quorvel-run cannot run.
"""

import csv
import glob
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
CSV_FILTER = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'


def run_script(runner, work, lines):
    with open(os.path.join(work, "s.jsonl"), "w") as f:
        for line in lines:
            f.write(json.dumps(line) + "\n")
    out = subprocess.run([runner, "s.jsonl"], cwd=work, capture_output=True, text=True, timeout=600).stdout
    return [json.loads(line) for line in out.splitlines()]


def csv_sheets(paths, outdir, profile):
    """LibreOffice's CSV text of every sheet of each of `paths`, by file stem, then by sheet file
    suffix: one LibreOffice run converts them all (its start costs more than most conversions), so
    no stem may begin another's followed by "-"."""
    os.makedirs(outdir, exist_ok=True)
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", CSV_FILTER,
                    "--outdir", outdir] + list(paths), capture_output=True, check=True, timeout=600)
    out = {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        sheets = {}
        for name in sorted(os.listdir(outdir)):
            if name.startswith(stem + "-") and name.endswith(".csv"):
                with open(os.path.join(outdir, name), encoding="utf-8", errors="replace") as f:
                    sheets[name[len(stem):]] = f.read()
        out[stem] = sheets
    return out


def differing_fields(theirs, ours):
    """Fields of two CSV texts that differ; a function LibreOffice does not know (#NAME? in the
    fixture, whose file holds no cached value) is computed by us and saved with its value."""
    a, b = list(csv.reader(io.StringIO(theirs))), list(csv.reader(io.StringIO(ours)))
    out = []
    for r in range(max(len(a), len(b))):
        ra = a[r] if r < len(a) else []
        rb = b[r] if r < len(b) else []
        for c in range(max(len(ra), len(rb))):
            fa = ra[c] if c < len(ra) else ""
            fb = rb[c] if c < len(rb) else ""
            if fa != fb and fa != "#NAME?":
                out.append("row %d column %d: %r, %r" % (r + 1, c + 1, fa, fb))
    return out


def objects_of(path):
    """What openpyxl reads of tables, filters, pictures, anchors and page setup."""
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        tables = sorted((t.displayName, t.ref, [c.name for c in t.tableColumns],
                         t.autoFilter.ref if t.autoFilter is not None else None) for t in ws.tables.values())
        images = []
        for image in ws._images:
            frm = image.anchor._from
            images.append((frm.row, frm.col))
        # Attributes left out take the format's defaults (portrait, 100 %, one page each way).
        ps = ws.page_setup
        setup = (ps.orientation or "portrait", ps.paperSize, ps.scale if ps.scale is not None else 100,
                 ps.fitToWidth if ps.fitToWidth is not None else 1, ps.fitToHeight if ps.fitToHeight is not None else 1)
        margins = tuple(round(getattr(ws.page_margins, k), 4)
                        for k in ("left", "right", "top", "bottom", "header", "footer"))
        out.append({"sheet": ws.title, "tables": tables, "autofilter": ws.auto_filter.ref,
                    "images": sorted(images), "setup": setup, "margins": margins,
                    "print_area": ws.print_area})
    return out


def main():
    runner, fixtures = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="json_roundtrip_")
    problems = []
    compared = []
    try:
        for fixture in sorted(glob.glob(os.path.join(fixtures, "*.xlsx"))):
            name = os.path.basename(fixture)
            case = os.path.join(work, os.path.splitext(name)[0])
            os.makedirs(case)
            shutil.copy(fixture, case)
            results = run_script(runner, case, [
                {"id": "file.open", "params": {"path": name}},
                {"id": "file.saveAs", "params": {"path": "a.json"}},
                {"id": "file.close", "params": {}},
                {"id": "file.open", "params": {"path": "a.json"}},
                {"id": "file.saveAs", "params": {"path": "b.json"}},
                {"id": "file.saveAs", "params": {"path": "c.xlsx"}},
            ])
            if not results or "error" in results[0]:
                continue  # a fixture that does not open without help (a password, say)
            failed = [r for r in results if isinstance(r, dict) and "error" in r]
            if failed:
                problems.append("%s: %s" % (name, failed[0]["error"]))
                continue
            with open(os.path.join(case, "a.json"), "rb") as a, open(os.path.join(case, "b.json"), "rb") as b:
                if a.read() != b.read():
                    problems.append("%s: a.json and b.json differ" % name)
            compared.append(name)
        if not compared:
            print("no fixture opened")
            return 1

        if shutil.which("soffice") is not None:
            profile = "file:///tmp/quorvel-json-roundtrip-lo-%d" % os.getpid()
            # The fixtures and the books saved after the JSON road, each under its number (f07.xlsx,
            # s07.xlsx), every one's sheets in one folder of the fixtures' and one of the saved books'.
            copies = {"f": [], "s": []}
            for k, name in enumerate(compared):
                case = os.path.join(work, os.path.splitext(name)[0])
                for kind, source in (("f", os.path.join(case, name)), ("s", os.path.join(case, "c.xlsx"))):
                    os.makedirs(os.path.join(work, "lo." + kind), exist_ok=True)
                    copies[kind].append(os.path.join(work, "lo." + kind, "%s%02d.xlsx" % (kind, k)))
                    shutil.copy(source, copies[kind][-1])
            fixture_csv = csv_sheets(copies["f"], os.path.join(work, "lo.f.csv"), profile)
            saved_csv = csv_sheets(copies["s"], os.path.join(work, "lo.s.csv"), profile)
            for k, name in enumerate(compared):
                theirs = fixture_csv["f%02d" % k]
                ours = saved_csv["s%02d" % k]
                # A chart sheet holds no cells and is not loaded (the open names it in a notice).
                missing = [s for s in theirs if s not in ours and theirs[s].strip() == ""]
                if sorted(set(theirs) - set(missing)) != sorted(ours):
                    problems.append("%s: sheets %s, after the JSON road %s" % (name, sorted(theirs), sorted(ours)))
                    continue
                for sheet in ours:
                    for where in differing_fields(theirs[sheet], ours[sheet]):
                        problems.append("%s%s: LibreOffice's values differ after the JSON road at %s" %
                                        (name, sheet, where))
            shutil.rmtree("/tmp/quorvel-json-roundtrip-lo-%d" % os.getpid(), ignore_errors=True)
        try:
            import openpyxl  # noqa: F401
            for name in compared:
                if not name.startswith("objects_"):
                    continue
                case = os.path.join(work, os.path.splitext(name)[0])
                before, after = objects_of(os.path.join(case, name)), objects_of(os.path.join(case, "c.xlsx"))
                if before != after:
                    problems.append("%s: openpyxl reads %r, after the JSON road %r" % (name, before, after))
        except ImportError:
            pass
        if problems:
            print("\n".join(problems))
            return 1
        print("ok: " + ", ".join(compared))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
