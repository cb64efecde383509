#!/bin/sh
# The Solver, Data Analysis and Pick From List dialogs in the real window, light and dark:
# quorvel-ui-run solves the linear model by clicking Solve, restores the original values and asks for
# the Answer and Limits reports; runs Histogram into a range that already holds data, answering the
# question with Replace; and picks "a" from the list above J4. The journal the window kept and the
# saved book read by openpyxl agree (the model restored, the two report sheets, the histogram as the
# command run directly by quorvel-run leaves it, "a" in J4 as a text); LibreOffice opens the book and
# keeps the report sheets. The screenshots are kept in the third argument's folder when it is given.
# Usage: ui_dialogs2_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER [PNG-FOLDER]
set -u
runner=$1
tool=$2
here=$3
shots=${4:-}
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
command -v soffice >/dev/null 2>&1 || { echo "LibreOffice is missing"; exit 77; }
xvfb_screen=1600x900x24
. "$here/xvfb_session.sh"
# The same histogram run directly, for comparison.
{
  for r in 1:1 2:2 3:2 4:3 5:5 6:8; do
    printf '{"id": "cell.set", "params": {"cell": "E%s", "input": "%s"}}\n' "${r%%:*}" "${r##*:}"
  done
  printf '{"id": "data.analysisToolPak", "params": {"tool": "histogram", "range": "E1:E6", "output": "H1", "overwrite": true}}\n'
  printf '{"id": "file.saveAs", "params": {"path": "%s"}}\n' "$work/direct.xlsx"
} > "$work/direct.jsonl"
run_book "$work/direct.jsonl"
fail=0
for mode in light dark; do
  run_window dialogs2 300 "$mode"
  if grep -q '"ok":false' "$work/out.jsonl"; then echo "requests failed ($mode):"; grep '"ok":false' "$work/out.jsonl"; fail=1; fi
  mkdir -p "$work/lo"
  (cd "$work/lo" && HOME="$work" timeout 120 soffice --headless --norestore --convert-to xlsx:"Calc MS Excel 2007 XML" \
    --outdir "$work/lo" "$work/ui.xlsx" >/dev/null 2>&1)
  got=$(/usr/bin/python3 -c "
import json, openpyxl, sys
ui, direct, lo, out = sys.argv[1:]
lines = [json.loads(l) for l in open(out) if l.strip()]
journal = [l for l in lines if isinstance(l.get('result'), list)][-1]['result']
ids = [e['command'] for e in journal]
def after(i, cmd):
    return next((j for j in range(i + 1, len(ids)) if ids[j] == cmd), None)
s = ids.index('data.solver')
u = after(s, 'edit.undo')
r = after(u if u is not None else s, 'data.solverReport')
print('journal solve', u is not None, r is not None and journal[r]['params'].get('reports'))
# The refused first run is not logged; the run after Replace is, with overwrite.
runs = [e['params'] for e in journal if e['command'] == 'data.analysisToolPak']
print('journal histogram', len(runs), [p.get('overwrite', False) for p in runs])
picks = [e['params'] for e in journal if e['command'] == 'cell.set' and 'cell' not in e['params']]
print('journal pick', picks)
wb = openpyxl.load_workbook(ui)
ws = wb['Sheet1']
print('restored', ws['B2'].value, ws['B3'].value)
print('reports', [n for n in wb.sheetnames if 'Report' in n])
d = openpyxl.load_workbook(direct).active
def block(sheet):
    return [[sheet.cell(r, c).value for c in range(8, 10)] for r in range(1, 8)]
print('histogram', block(ws) == block(d), block(ws)[0])
print('picked', repr(ws['J4'].value), ws['J4'].data_type)
lb = openpyxl.load_workbook(lo + '/ui.xlsx')
kept = [n for n in lb.sheetnames if 'Report' in n]
print('libreoffice', kept, [lb[n].max_row > 5 for n in kept])
" "$work/ui.xlsx" "$work/direct.xlsx" "$work/lo" "$work/out.jsonl" 2>&1)
  want="journal solve True ['answer', 'limits']
journal histogram 1 [True]
journal pick [{'input': \"'a\"}]
restored 1 1
reports ['Answer Report 1', 'Limits Report 1']
histogram True ['Bin', 'Frequency']
picked 'a' s
libreoffice ['Answer Report 1', 'Limits Report 1'] [True, True]"
  [ "$got" = "$want" ] || { echo "$mode: got"; echo "$got"; echo "wanted"; echo "$want"; fail=1; }
  if [ -n "$shots" ]; then
    mkdir -p "$shots"
    for shot in solver solved results reported histogram replace replaced pick picked; do
      cp "$work/$shot.png" "$shots/window_${shot}_$mode.png" 2>/dev/null
    done
  fi
  rm -rf "$work"/ui.xlsx "$work"/lo "$work"/*.png
done
[ $fail -eq 0 ] && echo ok
exit $fail
