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
sed "s|@WORK@|$work|g" "$here/ui_scripts/tables_book.jsonl" > "$work/book.jsonl"
"$runner" "$work/book.jsonl" > "$work/book.out" || { echo "quorvel-run failed"; exit 1; }
if grep -q '"error"' "$work/book.out"; then echo "a command failed:"; cat "$work/book.out"; exit 1; fi
sed "s|@WORK@|$work|g" "$here/ui_scripts/tables.jsonl" > "$work/ui.jsonl"
HOME="$work" timeout 240 "$tool" "$work/ui.jsonl" > "$work/out.jsonl" 2> "$work/err.log" || {
  echo "quorvel-ui-run failed"; cat "$work/err.log"; exit 1; }
[ -f "$work/tables.png" ] || { echo "no screenshot"; exit 1; }
fail=0
# point, expected colour, what it is
check() {
  got=$(convert "$work/tables.png" -format "%[pixel:p{$1}]" info: 2>/dev/null)
  case "$got" in
    "srgb($2)"|"srgba($2,1)") ;;
    *) echo "$3 at $1 is $got, not rgb($2)"; fail=1 ;;
  esac
}
check 68,224 21,96,130 "Medium2 header (accent 1)"
check 118,284 193,229,245 "Medium2 band (accent 1 lightened 80 %)"
check 355,284 193,229,245 "Light9 band"
check 355,264 255,255,255 "Light9 odd row"
check 618,284 0,0,0 "Dark1 band"
check 618,264 0,0,0 "Dark1 body"
[ $fail -eq 0 ] && echo ok
exit $fail
