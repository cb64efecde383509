#!/bin/sh
# The side panels used in the real window: a comment replied to and resolved, B5 watched while it
# changes, a shape raised, a chart titled and given layout 3, a pivot table built from its fields;
# the journal and openpyxl (and the saved parts) agree. Screens kept in SHOT-FOLDER. Under an Xvfb of
# its own (-displayfd, stopped by its PID).
# Usage: ui_panes_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER SHOT-FOLDER
set -u
tool=$1
here=$2
shots=$3
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_panes_test.py" "$tool" "$work" "$shots"
