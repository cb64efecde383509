#!/bin/sh
# Key tips typed into the real window through quorvel-ui-run (Alt, then the letters; a screenshot
# after each key lets the window take it before the next): bold, italic and centre on A1, which
# openpyxl reads back from the saved book. Under an Xvfb of its own (-displayfd, stopped by its PID).
# Usage: ui_keytips_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
tool=$1
here=$2
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
work=$(mktemp -d)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 QUORVEL_NO_PREFS=1
unset QUORVEL_GRAPHICS
sed "s|@WORK@|$work|g" "$here/ui_scripts/keytips.jsonl" > "$work/keytips.jsonl"
timeout 300 "$tool" "$work/keytips.jsonl" > "$work/out.jsonl" 2> "$work/err.log"
status=$?
sed "s|@WORK@|$work|g" "$here/ui_scripts/keytips.expected" > "$work/expected"
fail=0
if [ $status -ne 0 ]; then echo "quorvel-ui-run ended with $status"; cat "$work/err.log"; fail=1; fi
if ! diff -u "$work/expected" "$work/out.jsonl"; then fail=1; fi
got=$(/usr/bin/python3 -c "
import openpyxl, sys
c = openpyxl.load_workbook(sys.argv[1]).active['A1']
print(c.value, c.font.b, c.font.i, c.alignment.horizontal)" "$work/tips.xlsx" 2>&1)
[ "$got" = "Hello True True center" ] || { echo "tips.xlsx holds A1 as: $got (not Hello True True center)"; fail=1; }
exit $fail
