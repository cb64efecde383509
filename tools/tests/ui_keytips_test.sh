#!/bin/sh
# Key tips typed into the real window through quorvel-ui-run (Alt, then the letters; a screenshot
# after each key lets the window take it before the next): bold, italic and centre on A1, which
# openpyxl reads back from the saved book. Under an Xvfb of its own (-displayfd, stopped by its PID).
# Usage: ui_keytips_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
tool=$1
here=$2
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
fail=0
run_expected keytips 300
got=$(/usr/bin/python3 -c "
import openpyxl, sys
c = openpyxl.load_workbook(sys.argv[1]).active['A1']
print(c.value, c.font.b, c.font.i, c.alignment.horizontal)" "$work/tips.xlsx" 2>&1)
[ "$got" = "Hello True True center" ] || { echo "tips.xlsx holds A1 as: $got (not Hello True True center)"; fail=1; }
exit $fail
