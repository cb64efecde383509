#!/bin/sh
# The page layout view in the real window (ui_page_layout_test.py says what it checks). Under an Xvfb
# of its own (-displayfd, stopped by its PID). The screenshots and the PDF are kept in PNG-FOLDER.
# Usage: ui_page_layout_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [PNG-FOLDER]
set -u
tool=$1
here=$2
command -v pdftotext >/dev/null 2>&1 || { echo "poppler is missing"; exit 77; }
xvfb_screen=1920x1080x24
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_page_layout_test.py" "$tool" "$work" "${3:-}"
