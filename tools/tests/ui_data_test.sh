#!/bin/sh
# The Data tools in the real window on a book LibreOffice made from a CSV file: quorvel-ui-run opens
# it under an Xvfb of its own with Mesa's software renderer, turns the filter on, clicks the Region
# header's filter button, unticks "West" and clicks Apply, then presses Ctrl+Z; sorts the
# list on two levels through the Sort dialog; makes a Whole 1..10 Stop rule through the Data
# Validation dialog and types 3.5 into a cell it covers. In the light and the dark theme. openpyxl
# reads the hidden rows after Apply (the West rows) and after the undo (none), the sorted rows (as
# the sort run directly by quorvel-run leaves them) and the saved rule; the editor is still open on
# 3.5. The screenshots are kept in QUORVEL_DATA_PNG's folder when it is set.
# Usage: ui_data_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
runner=$1
tool=$2
here=$3
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
command -v soffice >/dev/null 2>&1 || { echo "LibreOffice is missing"; exit 77; }
xvfb_screen=1600x900x24
. "$here/xvfb_session.sh"
printf 'Region,Rep,Sales\nWest,Bo,5\nEast,Al,7\nWest,Al,3\nEast,Cy,1\nWest,Cy,9\nNorth,Di,4\n' > "$work/data.csv"
(cd "$work" && HOME="$work" timeout 120 soffice --headless --norestore --convert-to xlsx data.csv >/dev/null 2>&1)
[ -s "$work/data.xlsx" ] || { echo "LibreOffice made no workbook"; exit 77; }
# The same sort run directly, for comparison.
printf '{"id": "file.open", "params": {"path": "%s"}}\n{"id": "data.sort", "params": {"range": "A1:C7", "header": true, "keys": [{"column": "A", "order": "asc"}, {"column": "C", "order": "desc"}]}}\n{"id": "file.saveAs", "params": {"path": "%s"}}\n' \
  "$work/data.xlsx" "$work/direct.xlsx" > "$work/direct.jsonl"
run_book "$work/direct.jsonl"
fail=0
for mode in light dark; do
  run_window data 300 "$mode"
  # One request fails: the commit of 3.5 into the cell the rule covers.
  if [ "$(grep -c '"ok":false' "$work/out.jsonl")" != 1 ] || ! grep -q '"ok":false.*data validation restrictions\|data validation restrictions.*"ok":false' "$work/out.jsonl"; then
    echo "requests failed ($mode):"; grep '"ok":false' "$work/out.jsonl"; fail=1; fi
  got=$(/usr/bin/python3 -c "
import json, openpyxl, sys
applied, undone, sorted_, direct, validated, out = sys.argv[1:]
def hidden(path):
    ws = openpyxl.load_workbook(path).active
    return [r for r in range(2, 8) if ws.row_dimensions[r].hidden]
def rows(path):
    ws = openpyxl.load_workbook(path).active
    return [[c.value for c in row] for row in ws.iter_rows(min_row=1, max_row=7, max_col=3)]
print('hidden', hidden(applied), hidden(undone))
print('sorted', rows(sorted_) == rows(direct), rows(sorted_)[1])
ws = openpyxl.load_workbook(validated).active
for dv in ws.data_validations.dataValidation:
    print('rule', dv.type, dv.operator or 'between', dv.formula1, dv.formula2, dv.errorStyle or 'stop', str(dv.sqref))
inspected = [json.loads(l) for l in open(out) if '\"editor\"' in l]
last = inspected[-1].get('result', inspected[-1])
print('editor', (last.get('editor') or {}).get('text'))
" "$work/applied.xlsx" "$work/undone.xlsx" "$work/sorted.xlsx" "$work/direct.xlsx" "$work/validated.xlsx" "$work/out.jsonl" 2>&1)
  want="hidden [2, 4, 6] []
sorted True ['East', 'Al', 7]
rule whole between 1 10 stop E2:E4
editor 3.5"
  [ "$got" = "$want" ] || { echo "$mode: got"; echo "$got"; echo "wanted"; echo "$want"; fail=1; }
  if [ -n "${QUORVEL_DATA_PNG:-}" ]; then
    mkdir -p "$QUORVEL_DATA_PNG"
    for shot in filter_open filter_unticked filter_applied undone sort sorted validation refused; do
      cp "$work/$shot.png" "$QUORVEL_DATA_PNG/window_${shot}_$mode.png" 2>/dev/null
    done
  fi
  rm -f "$work"/applied.xlsx "$work"/undone.xlsx "$work"/sorted.xlsx "$work"/validated.xlsx "$work"/*.png
done
[ $fail -eq 0 ] && echo ok
exit $fail
