#!/usr/bin/env bash
# Makes the workbook fixtures of the file-command scripts and tests from real producers, and the
# values LibreOffice computes after the same edit the tests make:
#   fixtures/file_openpyxl.xlsx   openpyxl: formulas without cached values
#   fixtures/file_lo.xlsx         LibreOffice: the openpyxl workbook loaded and stored again
#   fixtures/file_gnumeric.xlsx   Gnumeric (ssconvert) from the same workbook
#   fixtures/file_edited_*.csv    each workbook with Data!B2 set to 7 by openpyxl, recalculated and
#                                 exported sheet by sheet by LibreOffice (the values our own open,
#                                 edit and save must reproduce)
#   fixtures/file_plain.ods       LibreOffice's .ods of the same workbook
#   fixtures/file_lo_standard.xlsx, fixtures/file_octool_agile.xlsx
#                                 copies of the encrypted fixtures of xlsx/tests/fixtures (password
#                                 "secret"; made by xlsx/tests/fixtures/make_encrypted.sh)
# Needs soffice, ssconvert and /usr/bin/python3 with openpyxl.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lo_profile="file:///tmp/file-lo-fixtures"

/usr/bin/python3 - "$work/source.xlsx" <<'PY'
import sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
rows = [
    ["Item", "Qty", "Price", "Total"],
    ["apple", 3, 0.5, "=B2*C2"],
    ["pear", 4, 0.25, "=B3*C3"],
    ["plum", 10, 0.1, "=B4*C4"],
    ["Sum", "=SUM(B2:B4)", None, "=SUM(D2:D4)"],
    ["Avg", None, "=AVERAGE(C2:C4)", "=ROUND(D5/B5,4)"],
]
for row in rows:
    ws.append(row)
notes = wb.create_sheet("Notes")
notes["A1"] = "hello, world"
notes["A2"] = "=Data!D5*2"
notes["B2"] = '=IF(Data!B5>20,"big","small")'
wb.save(sys.argv[1])
PY

cp "$work/source.xlsx" "$out/file_openpyxl.xlsx"
mkdir -p "$work/lo" "$work/gn"
soffice -env:UserInstallation=$lo_profile --headless --convert-to xlsx:"Calc MS Excel 2007 XML" \
  --outdir "$work/lo" "$work/source.xlsx" >/dev/null
cp "$work/lo/source.xlsx" "$out/file_lo.xlsx"
soffice -env:UserInstallation=$lo_profile --headless --convert-to ods --outdir "$work/lo" "$work/source.xlsx" >/dev/null
cp "$work/lo/source.ods" "$out/file_plain.ods"
ssconvert "$work/source.xlsx" "$work/gn/source.xlsx" 2>/dev/null
cp "$work/gn/source.xlsx" "$out/file_gnumeric.xlsx"

for producer in openpyxl lo gnumeric; do
  /usr/bin/python3 - "$out/file_$producer.xlsx" "$work/edited_$producer.xlsx" <<'PY'
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
wb["Data"]["B2"] = 7
wb.save(sys.argv[2])
PY
  mkdir -p "$work/csv_$producer"
  # Field options: comma, double quote, UTF-8, from row 1, ..., all sheets (-1), one file per sheet.
  soffice -env:UserInstallation=$lo_profile --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$work/csv_$producer" "$work/edited_$producer.xlsx" >/dev/null
  cp "$work/csv_$producer/edited_$producer-Data.csv" "$out/file_edited_${producer}_data.csv"
  cp "$work/csv_$producer/edited_$producer-Notes.csv" "$out/file_edited_${producer}_notes.csv"
done

repo=$(cd "$here/../../.." && pwd)
cp "$repo/xlsx/tests/fixtures/lo_standard.xlsx" "$out/file_lo_standard.xlsx"
cp "$repo/xlsx/tests/fixtures/octool_agile.xlsx" "$out/file_octool_agile.xlsx"

# Binary workbooks, for the refusals:
#   fixtures/file_legacy.xls, fixtures/file_legacy_renamed.xlsx   LibreOffice's Excel 97 file
#   fixtures/file_binary.xlsb, fixtures/file_binary_renamed.xlsx  a package whose workbook part is binary
printf 'a,b\n1,2\n' >"$work/legacy.csv"
soffice -env:UserInstallation=$lo_profile --headless --convert-to xls:"MS Excel 97" --outdir "$work/lo" \
  "$work/legacy.csv" >/dev/null
cp "$work/lo/legacy.xls" "$out/file_legacy.xls"
cp "$work/lo/legacy.xls" "$out/file_legacy_renamed.xlsx"
/usr/bin/python3 - "$out/file_binary.xlsb" <<'PY'
import sys
import zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>')
    z.writestr("_rels/.rels",
               '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>')
    z.writestr("xl/workbook.bin", b"\x83\x01\x00\x84\x01\x00")
PY
cp "$out/file_binary.xlsb" "$out/file_binary_renamed.xlsx"
