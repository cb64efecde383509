#!/bin/sh
# A rectangle, a red ellipse, a text box, a green icon and an ink stroke made by quorvel-run, opened
# by quorvel-ui-run under an Xvfb of its own (-displayfd, stopped by its PID) with Mesa's software
# renderer: the screenshot holds each one's colour, and is kept as objects.png in the folder of
# argument 4 for a person to look at.
# Usage: ui_objects_test.sh QUORVEL-RUN QUORVEL-UI-RUN SCRIPT-FOLDER KEEP-FOLDER
set -u
runner=$1
tool=$2
here=$3
keep=$4
command -v convert >/dev/null 2>&1 || { echo "ImageMagick is missing"; exit 77; }
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing"; exit 77; }
work=$(mktemp -d)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
sed "s|@WORK@|$work|g" "$here/ui_scripts/objects_book.jsonl" > "$work/book.jsonl"
"$runner" "$work/book.jsonl" > "$work/book.out" || { echo "quorvel-run failed"; exit 1; }
if grep -q '"error"' "$work/book.out"; then echo "a command failed:"; cat "$work/book.out"; exit 1; fi
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x900x24 >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 QUORVEL_NO_PREFS=
unset QUORVEL_GRAPHICS
sed "s|@WORK@|$work|g" "$here/ui_scripts/objects.jsonl" > "$work/ui.jsonl"
HOME="$work" timeout 240 "$tool" "$work/ui.jsonl" > "$work/out.jsonl" 2> "$work/err.log" || {
  echo "quorvel-ui-run failed"; cat "$work/err.log"; exit 1; }
[ -f "$work/objects.png" ] || { echo "no screenshot"; exit 1; }
mkdir -p "$keep" && cp "$work/objects.png" "$keep/objects.png"
convert "$work/objects.png" -format %c histogram:info:- > "$work/histogram.txt"
fail=0
# colour as ImageMagick names it in the histogram, the least number of pixels, what it is
need() {
  n=$(grep -i "#$1" "$work/histogram.txt" | awk '{ sub(":", "", $1); s += $1 } END { print s + 0 }')
  if [ "$n" -lt "$2" ]; then echo "$3: $n pixels of #$1, fewer than $2"; fail=1; fi
}
need 156082 3000 "rectangle fill (accent 1)"
need FF0000 3000 "ellipse fill"
need 00A000 100 "icon"
need 1F5FC9 100 "ink stroke"
need 808080 100 "text box outline"
[ $fail -eq 0 ] && echo ok
exit $fail
