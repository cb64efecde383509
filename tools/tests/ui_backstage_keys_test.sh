#!/bin/sh
# The File view walked by the keyboard in the real window through quorvel-ui-run, under an Xvfb of
# its own (-displayfd, stopped by its PID): Ctrl+P, Alt and every page's letter in light and dark
# (a screenshot of each with its badges), then key tips and Tab, the arrows and Enter that change
# the workbook; the replies and the journal of the commands sent must be as expected. The
# screenshots stay in the folder given as a third argument, when one is.
# Usage: ui_backstage_keys_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [SHOT-FOLDER]
set -u
tool=$1
here=$2
shots=${3:-}
. "$here/xvfb_session.sh"
fail=0
run_expected backstage_keys 300
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/*_keys_*.png "$work"/keys_*.png "$work"/tab_*.png "$shots"/ 2>/dev/null; fi
exit $fail
