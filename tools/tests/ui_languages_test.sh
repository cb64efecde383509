#!/bin/sh
# Every ribbon tab, File page and the main dialogs in the eleven interface languages, in the real window
# (ui_languages_test.py says what it checks and reports). Under an Xvfb of its own. The screenshots and
# the report of labels too wide for their control are kept in PNG-FOLDER when given.
# Usage: ui_languages_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [PNG-FOLDER]
set -u
tool=$1
here=$2
xvfb_screen=1440x900x24
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_languages_test.py" "$tool" "$work" "${3:-}"
