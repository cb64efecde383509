#!/bin/sh
# Conditional-format rules added by quorvel-run (a cell rule, a data bar, a two-colour scale, an icon
# set) and saved as .json, opened by quorvel-ui-run under an Xvfb of its own with Mesa's software
# renderer: the light and dark screenshots show the rule fill on the matching cells only, the scale's
# two ends and the first icon, and the column and win/loss sparklines of H2 and H3.
# Usage: ui_rules_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
runner=$1
tool=$2
here=$3
command -v convert >/dev/null 2>&1 || { echo "ImageMagick is missing"; exit 77; }
xvfb_screen=1600x900x24
no_prefs=
. "$here/xvfb_session.sh"
make_book rules_book
run_window rules 240
fail=0
for shot in rules.png rules_dark.png; do
  [ -f "$work/$shot" ] || { echo "no screenshot $shot"; exit 1; }
  pixel_is $shot 55,344 255,199,206 "A7 (9 > 8): the rule's light red fill"
  pixel_is $shot 55,304 255,255,255 "A5 (1): no fill"
  pixel_is $shot 187,304 248,105,107 "C5: the scale's low end"
  pixel_is $shot 187,364 99,190,123 "C8: the scale's high end"
  pixel_is $shot 228,304 209,59,47 "D5: the red light of the icon set"
  pixel_is $shot 485,245 21,96,130 "H2: the column sparkline's first bar (3) in accent 1"
  pixel_is $shot 494,243 255,255,255 "H2: the gap after that bar"
  pixel_is $shot 531,268 214,79,69 "H3: the win/loss sparkline's last bar (-2) in red"
done
[ $fail -eq 0 ] && echo ok
exit $fail
