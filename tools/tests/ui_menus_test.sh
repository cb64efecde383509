#!/bin/sh
# The shortcut menu over cells, the Fill Color palette and the sheet tab menu driven in the real
# window through quorvel-ui-run (right-clicks, then the arrows and Enter; key tips for the palette),
# under an Xvfb of its own (-displayfd, stopped by its PID): the journal holds each row's command with
# its parameters, and openpyxl reads the bold, the fill, the tab colour and the duplicated sheet back
# from the saved book. The screenshots stay in the folder given as a third argument, when one is.
# Usage: ui_menus_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [SHOT-FOLDER]
set -u
tool=$1
here=$2
shots=${3:-}
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
sed "s|@WORK@|$work|g" "$here/ui_scripts/menus.jsonl" > "$work/menus.jsonl"
timeout 300 "$tool" "$work/menus.jsonl" > "$work/out.jsonl" 2> "$work/err.log"
status=$?
fail=0
if [ $status -ne 0 ]; then echo "quorvel-ui-run ended with $status"; cat "$work/err.log"; fail=1; fi
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/light_*.png "$work"/dark_*.png "$shots"/ 2>/dev/null; fi
/usr/bin/python3 - "$work/out.jsonl" "$work/menus.xlsx" <<'PY' || fail=1
import json, sys, openpyxl
replies = [json.loads(l) for l in open(sys.argv[1])]
journal = replies[-1].get("result", [])
sent = [(e["command"], e["params"]) for e in journal]
bad = 0
def want(command, params):
    global bad
    if (command, params) not in sent:
        print("the journal lacks", command, json.dumps(params)); bad = 1
want("home.bold", {})
want("home.fillColor", {"color": "#C1E5F5"})
want("sheet.tabColor", {"sheet": 0, "color": "#C00000"})
want("sheet.move", {"sheet": 0, "to": 1, "copy": True})
if not any(c == "edit.copy" for c, _ in sent): print("the journal lacks edit.copy"); bad = 1
wb = openpyxl.load_workbook(sys.argv[2])
if len(wb.sheetnames) != 2: print("sheets:", wb.sheetnames); bad = 1
first = wb.worksheets[0]
if (first.sheet_properties.tabColor is None or first.sheet_properties.tabColor.rgb[-6:] != "C00000"):
    print("tab colour:", first.sheet_properties.tabColor); bad = 1
cells = [c for row in first.iter_rows() for c in row]
if not any(c.font.b for c in cells): print("no bold cell"); bad = 1
if not any(c.fill.fgColor.rgb and str(c.fill.fgColor.rgb)[-6:] == "C1E5F5" for c in cells): print("no C1E5F5 fill"); bad = 1
if bad:
    print("journal:", json.dumps(sent))
sys.exit(bad)
PY
exit $fail
