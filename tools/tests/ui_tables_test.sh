#!/bin/sh
# Three tables made by quorvel-run (TableStyleMedium2, TableStyleLight9 with a total row,
# TableStyleDark1 with a total row), opened by quorvel-ui-run under an Xvfb of its own (-displayfd,
# stopped by its PID) with Mesa's software renderer: the screenshot shows each style's fills.
# Usage: ui_tables_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
runner=$1
tool=$2
here=$3
command -v convert >/dev/null 2>&1 || { echo "ImageMagick is missing"; exit 77; }
xvfb_screen=1600x900x24
no_prefs=
. "$here/xvfb_session.sh"
make_book tables_book
run_window tables 240
[ -f "$work/tables.png" ] || { echo "no screenshot"; exit 1; }
fail=0
pixel_is tables.png 68,224 21,96,130 "Medium2 header (accent 1)"
pixel_is tables.png 118,284 193,229,245 "Medium2 band (accent 1 lightened 80 %)"
pixel_is tables.png 355,284 193,229,245 "Light9 band"
pixel_is tables.png 355,264 255,255,255 "Light9 odd row"
pixel_is tables.png 618,284 0,0,0 "Dark1 band"
pixel_is tables.png 618,264 0,0,0 "Dark1 body"
[ $fail -eq 0 ] && echo ok
exit $fail
