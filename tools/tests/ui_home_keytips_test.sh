#!/bin/sh
# Every Home control that changes the workbook, run by key tip (the colour buttons by a click) in the
# real window, and the saved book read back by openpyxl (ui_home_keytips_test.py says what each case
# checks). Under an Xvfb of its own (-displayfd, stopped by its PID).
# Usage: ui_home_keytips_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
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
/usr/bin/python3 "$here/ui_home_keytips_test.py" "$tool" "$work"
