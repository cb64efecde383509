#!/usr/bin/env python3
"""LibreOffice reads what the file commands write, with the same values.

quorvel-run (argument 1) opens workbooks from the fixtures and a CSV payload of awkward fields, reads
their values back and saves them as .csv and .xlsx. LibreOffice (headless) then converts each saved
file to .xlsx, which openpyxl reads: every value must equal the one our engine reported (numbers to the
15 significant digits that LibreOffice reads). Exit status 77 (skipped) when a
peer is missing.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts", "fixtures")
# Workbooks of the file readers' own tests: formulas stored for implicit intersection (LibreOffice) and
# texts holding carriage returns (openpyxl).
XLSX_FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "xlsx", "tests", "fixtures")
ROUND_TRIPS = ["legacy_lo.xlsx", "control_openpyxl.xlsx"]

# Fields that test the quoting and the number forms: a quoted comma, doubled quotes, a line break
# inside a field, spaces, unicode, a tiny and a huge number, a long fraction and a negative number.
AWKWARD_CSV = (
    'label,value,note\r\n'
    '"a, b",0.30000000000000004,"say ""hi"""\r\n'
    '"two\nlines",1e-7,  padded  \r\n'
    'Grüße 😀,123456789012345680,-2.5\r\n'
    'TRUE,0.1,x\r\n'
)


def main():
    runner = sys.argv[1]
    if shutil.which("soffice") is None:
        print("soffice missing")
        return SKIP
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("openpyxl missing")
        return SKIP
    import openpyxl

    work = tempfile.mkdtemp(prefix="file_peers_")
    try:
        shutil.copy(os.path.join(FIXTURES, "file_lo.xlsx"), work)
        shutil.copy(os.path.join(FIXTURES, "file_gnumeric.xlsx"), work)
        payload = base64.b64encode(AWKWARD_CSV.encode("utf-8")).decode("ascii")
        script = [
            {"id": "file.open", "params": {"path": "file_lo.xlsx"}},
            {"id": "sheet.read", "params": {}},
            {"id": "file.saveAs", "params": {"path": "lo_data.csv"}},
            {"id": "file.saveAs", "params": {"path": "lo_out.xlsx"}},
            {"id": "file.open", "params": {"path": "file_gnumeric.xlsx"}},
            {"id": "sheet.read", "params": {"sheet": "Notes"}},
            {"id": "file.exportCsv", "params": {"path": "gnumeric_notes.csv", "sheet": "Notes"}},
            {"id": "file.open", "params": {"base64": payload, "name": "awkward.csv"}},
            {"id": "sheet.read", "params": {}},
            {"id": "file.saveAs", "params": {"path": "awkward_out.csv"}},
            {"id": "file.saveAs", "params": {"path": "awkward_out.xlsx"}},
        ]
        with open(os.path.join(work, "s.jsonl"), "w") as f:
            for line in script:
                f.write(json.dumps(line) + "\n")
        out = subprocess.run([runner, "s.jsonl"], cwd=work, capture_output=True, text=True, check=True).stdout
        results = [json.loads(line) for line in out.splitlines()]
        for line, result in zip(script, results):
            if isinstance(result, dict) and "error" in result:
                print("command failed:", line, result)
                return 1
        expected = {
            "lo_data.csv": results[1]["values"],
            "lo_out.xlsx": results[1]["values"],
            "gnumeric_notes.csv": results[5]["values"],
            "awkward_out.csv": results[8]["values"],
            "awkward_out.xlsx": results[8]["values"],
        }

        converted = os.path.join(work, "converted")
        os.makedirs(converted)
        profile = "file:///tmp/quorvel-file-peers-lo-%d" % os.getpid()
        for name in expected:
            source = os.path.join(work, name)
            args = ["soffice", "-env:UserInstallation=" + profile, "--headless"]
            if name.endswith(".csv"):
                # Comma, double quote, UTF-8, from line 1; quoted fields stay text.
                args.append("--infilter=CSV:44,34,76,1,,1033,true")
            stem = os.path.splitext(name)[0] + ("_csv" if name.endswith(".csv") else "_xlsx")
            copy = os.path.join(work, stem + os.path.splitext(name)[1])
            shutil.copy(source, copy)
            args += ["--convert-to", "xlsx", "--outdir", converted, copy]
            subprocess.run(args, capture_output=True, check=True, timeout=120)
        shutil.rmtree("/tmp/quorvel-file-peers-lo-%d" % os.getpid(), ignore_errors=True)

        problems = []
        for name, values in expected.items():
            stem = os.path.splitext(name)[0] + ("_csv" if name.endswith(".csv") else "_xlsx")
            path = os.path.join(converted, stem + ".xlsx")
            if not os.path.exists(path):
                problems.append("%s: LibreOffice wrote nothing" % name)
                continue
            sheet = openpyxl.load_workbook(path, data_only=True).worksheets[0]
            for r, row in enumerate(values):
                for c, ours in enumerate(row):
                    theirs = sheet.cell(row=r + 1, column=c + 1).value
                    if isinstance(ours, bool) or isinstance(theirs, bool):
                        same = str(ours).upper() == str(theirs).upper()
                    elif isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
                        # LibreOffice reads numbers to 15 significant digits.
                        same = float("%.15g" % ours) == float("%.15g" % theirs)
                    else:
                        same = (ours if ours is not None else None) == theirs
                    if not same:
                        problems.append("%s %s%d: ours %r, LibreOffice %r" % (name, chr(65 + c), r + 1, ours, theirs))
        problems += round_trips(runner, work, profile, openpyxl)
        if problems:
            print("\n".join(problems))
            return 1
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def same_value(ours, theirs):
    if isinstance(ours, dict) and "error" in ours:
        return ours["error"] == theirs
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return str(ours).upper() == str(theirs).upper()
    if isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        return float("%.15g" % ours) == float("%.15g" % theirs)
    return ours == theirs


def round_trips(runner, work, profile, openpyxl):
    """Each workbook of ROUND_TRIPS is opened, computed and saved by our engine; LibreOffice then reads
    the original and our save alike, and must find the same values in both, equal to ours. Formulas
    stored for implicit intersection stay ordinary formulas in our save (no dynamic-array mark)."""
    import zipfile

    trips = os.path.join(work, "trips")
    converted = os.path.join(trips, "converted")
    os.makedirs(converted)
    script = []
    for name in ROUND_TRIPS:
        shutil.copy(os.path.join(XLSX_FIXTURES, name), trips)
        script.append({"id": "file.open", "params": {"path": name}})
        script.append({"id": "sheet.read", "params": {}})
        script.append({"id": "file.saveAs", "params": {"path": "ours_" + name}})
    with open(os.path.join(trips, "s.jsonl"), "w") as f:
        for line in script:
            f.write(json.dumps(line) + "\n")
    out = subprocess.run([runner, "s.jsonl"], cwd=trips, capture_output=True, text=True, check=True).stdout
    results = [json.loads(line) for line in out.splitlines()]
    problems = []
    for line, result in zip(script, results):
        if isinstance(result, dict) and "error" in result:
            problems.append("command failed: %s %s" % (line, result))
    if problems:
        return problems
    names = ROUND_TRIPS + ["ours_" + n for n in ROUND_TRIPS]
    args = ["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx", "--outdir", converted]
    subprocess.run(args + [os.path.join(trips, n) for n in names], capture_output=True, check=True, timeout=180)
    shutil.rmtree(profile[len("file://"):], ignore_errors=True)

    for i, name in enumerate(ROUND_TRIPS):
        ours = results[3 * i + 1]["values"]
        with zipfile.ZipFile(os.path.join(trips, "ours_" + name)) as saved:
            for member in saved.namelist():
                if member.startswith("xl/worksheets/") and b' cm="' in saved.read(member):
                    problems.append("%s: our save marks formulas as dynamic arrays" % name)
        sheets = {}
        for stem in (name, "ours_" + name):
            path = os.path.join(converted, stem)
            if not os.path.exists(path):
                problems.append("%s: LibreOffice wrote nothing" % stem)
                continue
            sheets[stem] = openpyxl.load_workbook(path, data_only=True).worksheets[0]
        if len(sheets) != 2:
            continue
        original, saved = sheets[name], sheets["ours_" + name]
        for r, row in enumerate(ours):
            for c, value in enumerate(row):
                theirs = original.cell(row=r + 1, column=c + 1).value
                again = saved.cell(row=r + 1, column=c + 1).value
                if again != theirs:
                    problems.append("%s %s%d: LibreOffice reads %r from the original, %r from our save"
                                    % (name, chr(65 + c), r + 1, theirs, again))
                # LibreOffice reads a carriage return and line feed pair as one line feed.
                if isinstance(value, str):
                    value = value.replace("\r\n", "\n")
                if not same_value(value, theirs):
                    problems.append("%s %s%d: ours %r, LibreOffice %r" % (name, chr(65 + c), r + 1, value, theirs))
    return problems


if __name__ == "__main__":
    sys.exit(main())
