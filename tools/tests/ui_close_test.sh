#!/bin/sh
# quorvel-ui-run answers the question that closing the window asks over unsaved changes: Escape is
# its Cancel (the window stays and takes more requests), Enter its Save, after which the window
# closes; openpyxl reads what was saved. A book read from a .csv file, closed and answered Save, is
# written as text again and the window closes. Under an Xvfb of its own (-displayfd, stopped by its
# PID).
# Usage: ui_close_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
tool=$1
here=$2
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
fail=0
run_expected close 240
got=$(/usr/bin/python3 -c "import openpyxl, sys; s = openpyxl.load_workbook(sys.argv[1]).active; print(s['A1'].value, s['A2'].value)" "$work/close.xlsx" 2>&1)
[ "$got" = "42 43" ] || { echo "close.xlsx holds $got, not 42 43"; fail=1; }
printf 'a,b\n1,2\n' > "$work/data.csv"
run_expected close_csv 240
if grep -q "left unsaved changes" "$work/close_csv.err"; then echo "the text book's close asked again after Save"; fail=1; fi
got=$(od -An -c "$work/data.csv" | tr -s ' ')
want=$(printf 'a,b\r\n5,2\r\n' | od -An -c | tr -s ' ')
[ "$got" = "$want" ] || { echo "data.csv holds$got, not$want"; fail=1; }
exit $fail
