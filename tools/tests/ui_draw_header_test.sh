#!/bin/sh
# The Draw and Header & Footer tabs in the real window (ui_draw_header_test.py says what it checks),
# under an Xvfb of its own. The screenshots are kept in SHOT-FOLDER.
# Usage: ui_draw_header_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER SHOT-FOLDER
set -u
tool=$1
here=$2
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "openpyxl is missing"; exit 77; }
xvfb_screen=1600x1000x24
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_draw_header_test.py" "$tool" "$work" "$3"
