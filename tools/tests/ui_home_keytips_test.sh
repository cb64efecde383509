#!/bin/sh
# Every Home control that changes the workbook, run by key tip (the colour buttons by a click) in the
# real window, and the saved book read back by openpyxl (ui_home_keytips_test.py says what each case
# checks). Under an Xvfb of its own (-displayfd, stopped by its PID).
# Usage: ui_home_keytips_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
tool=$1
here=$2
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_home_keytips_test.py" "$tool" "$work"
