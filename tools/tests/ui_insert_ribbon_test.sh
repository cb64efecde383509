#!/bin/sh
# The Insert, Table Design, Chart Design and Page Layout controls clicked in the real window: a table
# styled Medium12 with its total row, a chart with its legend at the top made a pie, then landscape,
# A4, narrow margins and printed gridlines; openpyxl reads each from the saved book, and the screens
# are kept in SHOT-FOLDER. Under an Xvfb of its own (-displayfd, stopped by its PID).
# Usage: ui_insert_ribbon_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER SHOT-FOLDER
set -u
tool=$1
here=$2
shots=$3
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_insert_ribbon_test.py" "$tool" "$work" "$shots"
