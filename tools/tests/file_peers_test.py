#!/usr/bin/env python3
"""LibreOffice reads what the file commands write, with the same values.

quorvel-run (argument 1) opens workbooks from the fixtures and a CSV payload of awkward fields, reads
their values back and saves them as .csv and .xlsx. LibreOffice (headless) then converts each saved
file to .xlsx, which openpyxl reads: every value must equal the one our engine reported (numbers to the
15 significant digits that LibreOffice reads). Exit status 77 (skipped) when a
peer is missing.
"""

import base64
import os
import shutil
import sys

import office_session as session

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


def main(work):
    runner = sys.argv[1]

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
    results = session.run_script(runner, work, script)
    failed = session.command_failures(script, results)
    if failed:
        print(failed[0])
        return 1
    expected = {
        "lo_data.csv": results[1]["values"],
        "lo_out.xlsx": results[1]["values"],
        "gnumeric_notes.csv": results[5]["values"],
        "awkward_out.csv": results[8]["values"],
        "awkward_out.xlsx": results[8]["values"],
    }

    converted = os.path.join(work, "converted")
    for name in expected:
        source = os.path.join(work, name)
        stem = os.path.splitext(name)[0] + ("_csv" if name.endswith(".csv") else "_xlsx")
        copy = os.path.join(work, stem + os.path.splitext(name)[1])
        shutil.copy(source, copy)
        # Comma, double quote, UTF-8, from line 1; quoted fields stay text.
        session.convert(work, "xlsx", [copy], converted,
                        infilter="CSV:44,34,76,1,,1033,true" if name.endswith(".csv") else None, timeout=120)

    problems = []
    for name, values in expected.items():
        stem = os.path.splitext(name)[0] + ("_csv" if name.endswith(".csv") else "_xlsx")
        path = os.path.join(converted, stem + ".xlsx")
        if not os.path.exists(path):
            problems.append("%s: LibreOffice wrote nothing" % name)
            continue
        sheet = session.read_sheet(path, 0, data_only=True)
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
    problems += round_trips(runner, work)
    return session.report(problems)


def same_value(ours, theirs):
    if isinstance(ours, dict) and "error" in ours:
        return ours["error"] == theirs
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return str(ours).upper() == str(theirs).upper()
    if isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        return float("%.15g" % ours) == float("%.15g" % theirs)
    return ours == theirs


def round_trips(runner, work):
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
    results = session.run_script(runner, trips, script)
    problems = session.command_failures(script, results)
    if problems:
        return problems
    names = ROUND_TRIPS + ["ours_" + n for n in ROUND_TRIPS]
    session.convert(work, "xlsx", [os.path.join(trips, n) for n in names], converted, timeout=180)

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
            sheets[stem] = session.read_sheet(path, 0, data_only=True)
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
    sys.exit(session.run_test(main, "file_peers_", programs=["soffice"], modules=["openpyxl"]))
