#!/bin/sh
# A sort of part of a list in the real window, light and dark: quorvel-run makes a list of four
# columns (Region, Item, Amount, When), quorvel-ui-run opens it under an Xvfb of its own and, with the
# amounts C2:C13 selected, presses Sort Z to A by its key tips (Alt, A, S, D). The window asks; Enter
# takes "Expand the selection" (every row stays whole, sorted by the amounts), Down and Enter
# "Continue with the current selection" (the amounts alone), Escape sorts nothing. The Sort dialog
# (Alt, A, S, S) asks the same and opens on column C: on the list with "My list has headers" ticked,
# or on C2:C13 alone without it. The whole list selected sorts at once. openpyxl reads the saved
# books; the window's state is read by ui.inspect. The screenshots stay in QUORVEL_SORT_EXTENT_PNG's
# folder when it is set.
# Usage: ui_sort_extent_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
runner=$1
tool=$2
here=$3
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
xvfb_screen=1600x900x24
. "$here/xvfb_session.sh"
fail=0
for mode in light dark; do
  make_book sort_extent_book
  run_window sort_extent 300 "$mode"
  if grep -q '"ok":false' "$work/out.jsonl"; then echo "a request failed ($mode):"; cat "$work/out.jsonl"; fail=1; fi
  /usr/bin/python3 - "$work" "$mode" <<'PY' || fail=1
import json, os, sys
import openpyxl
work, mode = sys.argv[1], sys.argv[2]
problems = []
def rows(name):
    ws = openpyxl.load_workbook(os.path.join(work, name)).active
    return [tuple(ws.cell(r, c).value for c in range(1, 5)) for r in range(2, 14)]
original = rows("list.xlsx")
expanded = rows("expand.xlsx")
if sorted(expanded) != sorted(original) or [r[2] for r in expanded] != sorted((r[2] for r in original), reverse=True):
    problems.append("Expand: rows %r" % expanded)
continued = rows("continue.xlsx")
if [r[2] for r in continued] != sorted((r[2] for r in original), reverse=True) or \
        [(r[0], r[1], r[3]) for r in continued] != [(r[0], r[1], r[3]) for r in original]:
    problems.append("Continue: rows %r" % continued)
if rows("escape.xlsx") != original:
    problems.append("Escape: rows %r" % rows("escape.xlsx"))
whole = rows("whole.xlsx")
if sorted(whole) != sorted(original) or [r[0] for r in whole] != sorted((r[0] for r in original), reverse=True):
    problems.append("whole list: rows %r" % whole)
dialogs = []
for line in open(os.path.join(work, "out.jsonl")):
    result = json.loads(line).get("result")
    if isinstance(result, dict) and "dialog" in result:
        d = result["dialog"]
        dialogs.append(None if not d else (d["name"], d["values"].get("range"), d["values"].get("header"),
                                           [l.get("column") for l in d["values"].get("levels", [])]))
want = [("sortWarning", None, None, []), ("sort", "A1:D13", True, ["C"]), ("sort", "C2:C13", False, ["C"]), None]
if dialogs != want:
    problems.append("dialogs %r, expected %r" % (dialogs, want))
for p in problems:
    print("%s: %s" % (mode, p))
sys.exit(1 if problems else 0)
PY
  if [ -n "${QUORVEL_SORT_EXTENT_PNG:-}" ]; then
    mkdir -p "$QUORVEL_SORT_EXTENT_PNG"
    for shot in asks sort_dialog sort_dialog_selection; do cp "$work/$shot.png" "$QUORVEL_SORT_EXTENT_PNG/${shot}_$mode.png"; done
  fi
  rm -f "$work"/*.xlsx "$work"/*.png
done
[ $fail -eq 0 ] && echo ok
exit $fail
