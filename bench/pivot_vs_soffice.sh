#!/usr/bin/env bash
# LibreOffice's DataPilot against our pivot report on the same 1,000,000 rows x 6 columns (Region 10
# items, Product 100, Customer 200,000, Date, Qty, Sales), in one run: rows Region and Product, Sum of
# Sales. Loading the file is not counted on either side. Compared: our report build and our
# `insert.pivotTable` command with LibreOffice's creation of the DataPilot, and our `pivot.refresh`
# command with LibreOffice's refresh of that DataPilot. Target: ours at least 5 times faster in each.
# Usage: bench/pivot_vs_soffice.sh PIVOT_DUMP [ROWS]
set -euo pipefail
dump=${1:?usage: pivot_vs_soffice.sh PIVOT_DUMP [ROWS]}
rows=${2:-1000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp/source.xlsx" "$rows" <<'PY'
import random, sys, openpyxl
path, rows = sys.argv[1], int(sys.argv[2])
rng = random.Random(12345)
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
ws.append(["Region", "Product", "Customer", "Date", "Qty", "Sales"])
regions = ["Region %d" % i for i in range(10)]
products = ["Product %d" % i for i in range(100)]
customers = ["Customer %d" % i for i in range(200000)]
for _ in range(rows):
    ws.append([rng.choice(regions), rng.choice(products), rng.choice(customers), 44927 + rng.randrange(730),
               1 + rng.randrange(20), rng.randrange(100000) / 100.0])
wb.save(path)
PY
layout='{"source": "Data!A1:F'$((rows + 1))'", "rows": ["Region", "Product"], "values": [{"field": "Sales", "func": "Sum"}], "commands": true}'
read -r ours_ms ours_insert_ms ours_refresh_ms < <("$dump" "$tmp/source.xlsx" "$layout" |
  /usr/bin/python3 -c 'import json,sys; d = json.load(sys.stdin); print(d["buildMs"], d["insertMs"], d["refreshMs"])')
read -r theirs_ms theirs_refresh_ms < <(/usr/bin/python3 - "$tmp" "$rows" <<'PY'
import os, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellRangeAddress, CellAddress
tmp, rows = sys.argv[1], int(sys.argv[2])
pipe = "pivotbench%d" % os.getpid()
proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "-env:UserInstallation=file://" + tmp + "/profile",
                         "--accept=pipe,name=%s;urp;" % pipe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.5)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    hidden = PropertyValue(); hidden.Name, hidden.Value = "Hidden", True
    doc = desktop.loadComponentFromURL("file://" + tmp + "/source.xlsx", "_blank", 0, (hidden,))
    sheets = doc.Sheets
    sheets.insertNewByName("Out", 1)
    src = sheets.getByIndex(0)
    tables = src.getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    area = CellRangeAddress(); area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = 0, 0, 0, 5, rows
    desc.setSourceRange(area)
    fields = desc.getDataPilotFields()
    fields.getByIndex(0).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "ROW")
    fields.getByIndex(1).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "ROW")
    fields.getByIndex(5).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "DATA")
    fields.getByIndex(5).Function = uno.Enum("com.sun.star.sheet.GeneralFunction", "SUM")
    at = CellAddress(); at.Sheet, at.Column, at.Row = 1, 0, 0
    started = time.perf_counter()
    tables.insertNewByName("DP", at, desc)
    created = (time.perf_counter() - started) * 1000
    table = sheets.getByIndex(1).getDataPilotTables().getByName("DP")
    started = time.perf_counter()
    table.refresh()
    print(created, (time.perf_counter() - started) * 1000)
    doc.close(True)
    desktop.terminate()
finally:
    try:
        proc.wait(timeout=120)
    except Exception:
        proc.kill()
PY
)
echo "rows: $rows"
echo "ours: ${ours_ms} ms (build of rows Region and Product, Sum of Sales)"
echo "ours: ${ours_insert_ms} ms (insert.pivotTable with recalculation)"
echo "ours: ${ours_refresh_ms} ms (pivot.refresh with recalculation)"
echo "LibreOffice DataPilot: ${theirs_ms} ms (creation), ${theirs_refresh_ms} ms (refresh)"
/usr/bin/python3 - "$ours_ms" "$ours_insert_ms" "$ours_refresh_ms" "$theirs_ms" "$theirs_refresh_ms" <<'PY'
import sys
build, insert, refresh, created, refreshed = map(float, sys.argv[1:])
print("ratio: build %.1fx, insert.pivotTable %.1fx, pivot.refresh %.1fx (target at least 5x)"
      % (created / build, created / insert, refreshed / refresh))
PY
