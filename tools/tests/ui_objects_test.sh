#!/bin/sh
# Floating objects in the real window, light and dark, beside their PDF (ui_objects_test.py says what
# it checks). Under an Xvfb of its own (-displayfd, stopped by its PID). The screenshots and PDFs are
# kept in PNG-FOLDER when given.
# Usage: ui_objects_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [PNG-FOLDER]
set -u
tool=$1
here=$2
command -v pdftoppm >/dev/null 2>&1 || { echo "poppler is missing"; exit 77; }
xvfb_screen=1920x1080x24
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_objects_test.py" "$tool" "$work" "${3:-}"
