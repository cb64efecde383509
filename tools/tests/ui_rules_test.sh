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
sed "s|@WORK@|$work|g" "$here/ui_scripts/rules_book.jsonl" > "$work/book.jsonl"
"$runner" "$work/book.jsonl" > "$work/book.out" || { echo "quorvel-run failed"; exit 1; }
if grep -q '"error"' "$work/book.out"; then echo "a command failed:"; cat "$work/book.out"; exit 1; fi
sed "s|@WORK@|$work|g" "$here/ui_scripts/rules.jsonl" > "$work/ui.jsonl"
HOME="$work" timeout 240 "$tool" "$work/ui.jsonl" > "$work/out.jsonl" 2> "$work/err.log" || {
  echo "quorvel-ui-run failed"; cat "$work/err.log"; exit 1; }
fail=0
# picture, point, expected colour, what it is
check() {
  got=$(convert "$work/$1" -format "%[pixel:p{$2}]" info: 2>/dev/null)
  case "$got" in
    "srgb($3)"|"srgba($3,1)") ;;
    *) echo "$4 at $2 of $1 is $got, not rgb($3)"; fail=1 ;;
  esac
}
for shot in rules.png rules_dark.png; do
  [ -f "$work/$shot" ] || { echo "no screenshot $shot"; exit 1; }
  check $shot 55,344 255,199,206 "A7 (9 > 8): the rule's light red fill"
  check $shot 55,304 255,255,255 "A5 (1): no fill"
  check $shot 187,304 248,105,107 "C5: the scale's low end"
  check $shot 187,364 99,190,123 "C8: the scale's high end"
  check $shot 228,304 209,59,47 "D5: the red light of the icon set"
  check $shot 485,245 21,96,130 "H2: the column sparkline's first bar (3) in accent 1"
  check $shot 494,243 255,255,255 "H2: the gap after that bar"
  check $shot 531,268 214,79,69 "H3: the win/loss sparkline's last bar (-2) in red"
done
[ $fail -eq 0 ] && echo ok
exit $fail
