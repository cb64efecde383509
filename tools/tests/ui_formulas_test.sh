#!/bin/sh
# The Formulas, Review and View tabs, their menus and dialogs driven in the real window through
# quorvel-ui-run (key tips, clicks at the controls' places in a 1440 x 900 window, the dialogs'
# fields), under an Xvfb of its own: Rate defined, edited and used in a formula, =SUM( inserted,
# the sheet protected and unprotected with a password (a wrong one refused first), and teh changed
# by Change All. The journal holds each command; openpyxl reads the names, the formulas, the
# protection and the changed words back from the saved books. Every tab, menu and dialog is shot
# in light and dark into the folder given as a third argument, when one is.
# Usage: ui_formulas_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [SHOT-FOLDER]
set -u
tool=$1
here=$2
shots=${3:-}
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
[ -r /usr/share/dict/words ] || { echo "no system word list"; exit 77; }
. "$here/xvfb_session.sh"
sed "s|@WORK@|$work|g" "$here/ui_scripts/formulas.jsonl" > "$work/formulas.jsonl"
timeout 600 "$tool" "$work/formulas.jsonl" > "$work/out.jsonl" 2> "$work/err.log"
status=$?
fail=0
if [ $status -ne 0 ]; then echo "quorvel-ui-run ended with $status"; cat "$work/err.log"; fail=1; fi
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/light_*.png "$work"/dark_*.png "$work/out.jsonl" "$work"/*.xlsx "$shots"/ 2>/dev/null; fi
/usr/bin/python3 - "$work/out.jsonl" "$work/protected.xlsx" "$work/formulas.xlsx" <<'PY' || fail=1
import json, sys, openpyxl
replies = [json.loads(l) for l in open(sys.argv[1])]
journal = replies[-1].get("result", [])
sent = [(e["command"], e["params"]) for e in journal]
bad = 0
def want(command, params):
    global bad
    if (command, params) not in sent:
        print("the journal lacks", command, json.dumps(params)); bad = 1
want("formulas.defineName", {"name": "Rate", "refersTo": "=0.05"})
want("formulas.defineName", {"name": "Rate", "refersTo": "=0.07", "comment": "", "oldName": "Rate"})
# The journal keeps no password: the protection commands show without one.
want("review.protectSheet", {})
want("review.unprotectSheet", {})
want("review.changeSpelling", {"word": "teh", "to": "the", "all": True})
# No reply carries a password in the clear.
for r in replies:
    text = json.dumps(r)
    if '"bad"' in text or '"pw"' in text:
        print("a password shows:", text[:200]); bad = 1
wrong = [r for r in replies if isinstance(r.get("result"), dict) and r["result"].get("message")]
if not any(m["result"]["message"]["text"] == "The password you supplied is not correct." for m in wrong):
    print("no refusal of the wrong password"); bad = 1
edits = [r["result"]["editor"] for r in replies if isinstance(r.get("result"), dict) and r["result"].get("editor")]
if [e["text"] for e in edits][:2] != ["=Rate", "=SUM("]:
    print("editor texts:", [e["text"] for e in edits]); bad = 1
p = openpyxl.load_workbook(sys.argv[2])
if not p.worksheets[0].protection.sheet: print("the saved sheet is not protected"); bad = 1
guard = p.worksheets[0].protection
if not (guard.password or guard.hashValue): print("the saved protection has no password"); bad = 1
wb = openpyxl.load_workbook(sys.argv[3])
ws = wb.worksheets[0]
if ws.protection.sheet: print("the sheet is still protected"); bad = 1
# openpyxl 3.0 keeps the names in a list, 3.1 in a mapping.
listed = getattr(wb.defined_names, "definedName", None)
names = {d.name: d.attr_text for d in listed} if listed is not None else {n: wb.defined_names[n].attr_text for n in wb.defined_names}
if names.get("Rate") != "0.07": print("names:", names); bad = 1
if ws["B1"].value != "=Rate": print("B1:", ws["B1"].value); bad = 1
if ws["B2"].value != "=SUM(1,2)": print("B2:", ws["B2"].value); bad = 1
if (ws["A5"].value, ws["A6"].value) != ("the end", "the cat"): print("A5, A6:", ws["A5"].value, ws["A6"].value); bad = 1
if bad:
    print("journal:", json.dumps(sent)[:3000])
sys.exit(bad)
PY
exit $fail
