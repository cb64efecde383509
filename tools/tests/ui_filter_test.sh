#!/bin/sh
# The filter drop-down in the real window: quorvel-run makes a list with an AutoFilter, quorvel-ui-run
# opens it under an Xvfb of its own (-displayfd, stopped by its PID) with Mesa's software renderer,
# clicks the Fruit header's filter button, unticks "apple" and clicks Apply, then presses Ctrl+Z; in
# the light and the dark theme. openpyxl reads the hidden rows of the book saved after Apply (rows 2
# and 4) and after the undo (none); the drop-down lists the column's values. The screenshots of the
# open drop-down are kept as filter_open_light.png and filter_open_dark.png in QUORVEL_FILTER_PNG's
# folder when it is set.
# Usage: ui_filter_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
runner=$1
tool=$2
here=$3
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
xvfb_screen=1600x900x24
. "$here/xvfb_session.sh"
fail=0
for mode in light dark; do
  make_book filter_book
  run_window filter 240 "$mode"
  if grep -q '"ok":false' "$work/out.jsonl"; then echo "a request failed ($mode):"; cat "$work/out.jsonl"; fail=1; fi
  got=$(/usr/bin/python3 -c "
import openpyxl, sys
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path).active
    print([r for r in range(2, 6) if ws.row_dimensions[r].hidden], ws.auto_filter.ref, end=' ')
" "$work/applied.xlsx" "$work/undone.xlsx" 2>&1)
  [ "$got" = "[2, 4] A1:B5 [] A1:B5 " ] || { echo "$mode: hidden rows after Apply and after Ctrl+Z: $got"; fail=1; }
  if [ -n "${QUORVEL_FILTER_PNG:-}" ]; then
    mkdir -p "$QUORVEL_FILTER_PNG"
    cp "$work/open.png" "$QUORVEL_FILTER_PNG/filter_open_$mode.png"
    cp "$work/applied.png" "$QUORVEL_FILTER_PNG/filter_applied_$mode.png"
  fi
  rm -f "$work"/*.xlsx "$work"/*.png
done
[ $fail -eq 0 ] && echo ok
exit $fail
