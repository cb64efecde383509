#!/usr/bin/env python3
"""Defined names and protection survive the peers, and the peers' protection unlocks with us.

quorvel-run (argument 1) fills a sheet with totals over a defined name, renames the name (every
unqualified use follows), makes names from labels, protects the sheet, the workbook structure and an
edit range with passwords, and saves ours.xlsx. Then:

- openpyxl reads the renamed name, the rewritten formulas and the names from labels, and the three
  protections; each stored SHA-512 verifier equals hashlib's iterated digest of the password with the
  file's salt and spin count, and no password appears in any part of the file;
- LibreOffice (headless, recalculating on load) computes our formulas to our values, and its own
  .xlsx of our file opens in openpyxl with the names and the sheet protection;
- our engine reopens ours.xlsx: a wrong password is refused, the right ones unprotect;
- openpyxl's own protections unprotect with us: the legacy 16-bit sheet and workbook hashes it
  writes, and SHA-256 and SHA-384 verifiers made with hashlib.

Exit status 77 (skipped) when a peer is missing.
"""

import base64
import csv
import hashlib
import os
import sys
import zipfile
from xml.etree import ElementTree

import office_session as session

SHEET_PASSWORD = "s3cret sheet"
BOOK_PASSWORD = "b00k"
RANGE_PASSWORD = "r\u00e4nge"
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
WRONG = "The password you supplied is not correct."


def iterated_digest(algorithm, password, salt, spin):
    """The verifier of the file format: H0 = H(salt + UTF-16LE password), Hn = H(Hn-1 + n as LE32)."""
    name = {"SHA-256": "sha256", "SHA-384": "sha384", "SHA-512": "sha512"}[algorithm]
    h = hashlib.new(name, salt + password.encode("utf-16-le")).digest()
    for i in range(spin):
        h = hashlib.new(name, h + i.to_bytes(4, "little")).digest()
    return h


def ours_script():
    lines = [{"id": "file.new", "params": {}}]
    for row, (label, number) in enumerate([("North", 10), ("South", 20), ("East", 30)], start=1):
        lines.append({"id": "cell.set", "params": {"cell": "A%d" % row, "input": str(number)}})
        lines.append({"id": "cell.set", "params": {"cell": "B%d" % row, "input": "=A%d*Rate" % row}})
        lines.append({"id": "cell.set", "params": {"cell": "D%d" % row, "input": label}})
        lines.append({"id": "cell.set", "params": {"cell": "E%d" % row, "input": str(number * 2)}})
    lines += [
        {"id": "formulas.defineName", "params": {"name": "Rate", "refersTo": "=0.5"}},
        {"id": "cell.set", "params": {"cell": "C1", "input": "=SUM(B1:B3)+Rate"}},
        # The rename: every unqualified use of Rate now says Growth.
        {"id": "formulas.defineName", "params": {"name": "Growth", "oldName": "Rate", "refersTo": "=1.5"}},
        {"id": "formulas.createFromSelection", "params": {"range": "D1:E3", "top": False, "left": True}},
        {"id": "cell.set", "params": {"cell": "C2", "input": "=North+South*East"}},
        {"id": "review.allowEditRanges",
         "params": {"action": "add", "title": "Inputs", "range": "A1:A3", "password": RANGE_PASSWORD}},
        {"id": "review.protectSheet", "params": {"password": SHEET_PASSWORD, "formatCells": True}},
        {"id": "review.protectWorkbook", "params": {"on": True, "password": BOOK_PASSWORD}},
        {"id": "sheet.read", "params": {"range": "A1:C3"}},
        {"id": "file.saveAs", "params": {"path": "ours.xlsx"}},
    ]
    return lines


def defined_names(wb):
    """The workbook-level names, from either form of openpyxl's name list."""
    names = wb.defined_names
    if hasattr(names, "definedName"):
        return set(d.name for d in names.definedName)
    return set(names.keys())


def check_verifier(faults, what, algorithm, hash_value, salt_value, spin, password):
    if algorithm != "SHA-512" or spin != 100000:
        faults.append("%s: algorithm %r, spin count %r" % (what, algorithm, spin))
        return
    salt = base64.b64decode(salt_value)
    if len(salt) != 16:
        faults.append("%s: salt of %d bytes" % (what, len(salt)))
    if base64.b64decode(hash_value) != iterated_digest(algorithm, password, salt, spin):
        faults.append("%s: the stored hash is not hashlib's digest of the password" % what)


def check_ours(path, faults):
    wb = session.read_book(path)
    ws = wb.worksheets[0]
    names = defined_names(wb)
    for want in ("Growth", "North", "South", "East"):
        if want not in names:
            faults.append("openpyxl: no defined name %s in %s" % (want, sorted(names)))
    if "Rate" in names:
        faults.append("openpyxl: the old name Rate is still defined")
    for cell, want in (("B1", "=A1*Growth"), ("C1", "=SUM(B1:B3)+Growth"), ("C2", "=North+South*East")):
        if ws[cell].value != want:
            faults.append("openpyxl: %s is %r, want %r" % (cell, ws[cell].value, want))
    p = ws.protection
    if not p.sheet or p.formatCells not in (False, "0", 0):
        faults.append("openpyxl: sheet protection %r, formatCells %r" % (p.sheet, p.formatCells))
    check_verifier(faults, "sheet password", p.algorithmName, p.hashValue, p.saltValue, int(p.spinCount or 0),
                   SHEET_PASSWORD)
    sec = wb.security
    if sec is None or not sec.lockStructure:
        faults.append("openpyxl: the workbook structure is not locked")
    else:
        check_verifier(faults, "workbook password", sec.workbookAlgorithmName, sec.workbookHashValue,
                       sec.workbookSaltValue, int(sec.workbookSpinCount or 0), BOOK_PASSWORD)
    # This openpyxl does not read protected ranges: they are read from the sheet's XML.
    with zipfile.ZipFile(path) as z:
        root = ElementTree.fromstring(z.read("xl/worksheets/sheet1.xml"))
    ranges = root.findall("{%s}protectedRanges/{%s}protectedRange" % (MAIN_NS, MAIN_NS))
    if len(ranges) != 1 or ranges[0].get("name") != "Inputs" or ranges[0].get("sqref") != "A1:A3":
        faults.append("protected ranges %r" % [(r.get("name"), r.get("sqref")) for r in ranges])
    else:
        r = ranges[0]
        check_verifier(faults, "edit-range password", r.get("algorithmName"), r.get("hashValue"), r.get("saltValue"),
                       int(r.get("spinCount") or 0), RANGE_PASSWORD)
    with zipfile.ZipFile(path) as z:
        for part in z.namelist():
            data = z.read(part)
            for password in (SHEET_PASSWORD, BOOK_PASSWORD, RANGE_PASSWORD):
                for encoding in ("utf-8", "utf-16-le"):
                    if password.encode(encoding) in data:
                        faults.append("%s holds a password in the clear" % part)


def check_libreoffice(work, ours, values, faults):
    # Recalculated on load, so that the values are LibreOffice's own.
    with open(session.convert(work, "csv", [ours], "lo", recalc=True, timeout=240)[0], newline="") as f:
        rows = list(csv.reader(f))
    for r, row in enumerate(values):
        for c, ours_value in enumerate(row):
            theirs = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
            if ours_value is None:
                ours_value = ""
            try:
                same = abs(float(theirs) - float(ours_value)) < 1e-9
            except (TypeError, ValueError):
                same = theirs == str(ours_value)
            if not same:
                faults.append("LibreOffice: row %d column %d is %r, ours %r" % (r + 1, c + 1, theirs, ours_value))
    wb = session.read_book(session.convert(work, "xlsx", [ours], "lo_xlsx", recalc=True, timeout=240)[0])
    ws = wb.worksheets[0]
    if "Growth" not in defined_names(wb):
        faults.append("LibreOffice's .xlsx: no defined name Growth")
    if not ws.protection.sheet:
        faults.append("LibreOffice's .xlsx: the sheet is not protected")
    if ws["B1"].value != "=A1*Growth":
        faults.append("LibreOffice's .xlsx: B1 is %r" % ws["B1"].value)


def check_reopen(runner, work, faults):
    lines = [
        {"id": "file.open", "params": {"path": "ours.xlsx"}},
        {"id": "cell.set", "params": {"cell": "B1", "input": "1"}},
        {"id": "review.unprotectSheet", "params": {"password": "guess"}},
        {"id": "review.allowEditRanges", "params": {"action": "unlock", "title": "Inputs", "password": RANGE_PASSWORD}},
        {"id": "cell.set", "params": {"cell": "A1", "input": "11"}},
        {"id": "review.unprotectSheet", "params": {"password": SHEET_PASSWORD}},
        {"id": "review.protectWorkbook", "params": {"on": False, "password": "guess"}},
        {"id": "review.protectWorkbook", "params": {"on": False, "password": BOOK_PASSWORD}},
        {"id": "sheet.read", "params": {"range": "C1"}},
    ]
    got = session.run_script(runner, work, lines, "reopen.jsonl")
    want = [None, "The cell or chart you're trying to change is on a protected sheet.", WRONG, None, None, None,
            WRONG, None, None]
    for line, result, expected in zip(lines, got, want):
        error = result.get("error") if isinstance(result, dict) else None
        if error != expected:
            faults.append("reopened: %s gave %r, want error %r" % (line, result, expected))
    if got[-1].get("values") != [[93.0]]:
        faults.append("reopened: C1 after A1 = 11 is %r" % got[-1])


def check_peer_protections(runner, work, faults):
    import openpyxl
    from openpyxl.workbook.protection import WorkbookProtection

    # openpyxl hashes a password it is given with the legacy 16-bit verifier.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = 1
    ws.protection.sheet = True
    ws.protection.password = "legacy pw"
    wb.security = WorkbookProtection(workbookPassword="book pw", lockStructure=True)
    wb.save(os.path.join(work, "legacy.xlsx"))
    for algorithm in ("SHA-256", "SHA-384"):
        wb = openpyxl.Workbook()
        ws = wb.active
        salt = os.urandom(16)
        ws.protection.sheet = True
        ws.protection.algorithmName = algorithm
        ws.protection.saltValue = base64.b64encode(salt).decode()
        ws.protection.spinCount = 1000
        ws.protection.hashValue = base64.b64encode(iterated_digest(algorithm, "pw " + algorithm, salt, 1000)).decode()
        wb.save(os.path.join(work, algorithm + ".xlsx"))
    lines = [
        {"id": "file.open", "params": {"path": "legacy.xlsx"}},
        {"id": "review.unprotectSheet", "params": {"password": "legacy"}},
        {"id": "review.unprotectSheet", "params": {"password": "legacy pw"}},
        {"id": "review.protectWorkbook", "params": {"on": False, "password": "book"}},
        {"id": "review.protectWorkbook", "params": {"on": False, "password": "book pw"}},
        {"id": "file.open", "params": {"path": "SHA-256.xlsx"}},
        {"id": "review.unprotectSheet", "params": {"password": "pw SHA-384"}},
        {"id": "review.unprotectSheet", "params": {"password": "pw SHA-256"}},
        {"id": "file.open", "params": {"path": "SHA-384.xlsx"}},
        {"id": "review.unprotectSheet", "params": {"password": "pw SHA-256"}},
        {"id": "review.unprotectSheet", "params": {"password": "pw SHA-384"}},
        {"id": "document.inspect", "params": {}},
    ]
    got = session.run_script(runner, work, lines, "peers.jsonl")
    want = [None, WRONG, None, WRONG, None, None, WRONG, None, None, WRONG, None, None]
    for line, result, expected in zip(lines, got, want):
        error = result.get("error") if isinstance(result, dict) else None
        if error != expected:
            faults.append("peer file: %s gave %r, want error %r" % (line, result, expected))


def main(work):
    runner = os.path.abspath(sys.argv[1])

    faults = []
    lines = ours_script()
    results = session.run_script(runner, work, lines, strict=True)
    values = results[-2]["values"]
    ours = os.path.join(work, "ours.xlsx")
    check_ours(ours, faults)
    check_libreoffice(work, ours, values, faults)
    check_reopen(runner, work, faults)
    check_peer_protections(runner, work, faults)
    return session.report(faults)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "formulas_review_peers_", programs=["soffice"], modules=["openpyxl"]))
