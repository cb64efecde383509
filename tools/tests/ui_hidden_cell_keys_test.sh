#!/bin/sh
# Keys that must never reach a hidden cell, in the real window, light and dark (ui_hidden_cell_keys_test.py
# says what it checks). Under an Xvfb of its own (-displayfd, stopped by its PID). The screenshots
# are kept in PNG-FOLDER when given.
# Usage: ui_hidden_cell_keys_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [PNG-FOLDER]
set -u
tool=$1
here=$2
xvfb_screen=1440x900x24
. "$here/xvfb_session.sh"
/usr/bin/python3 "$here/ui_hidden_cell_keys_test.py" "$tool" "$work" "${3:-}"
