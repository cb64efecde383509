#!/bin/sh
# Every page of the File view in the real window through quorvel-ui-run, light and dark, under an
# Xvfb of its own (-displayfd, stopped by its PID): Ctrl+P opens the Print page, Escape closes the
# view. The screenshots stay in the folder given as a third argument, when one is.
# Usage: ui_backstage_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER [SHOT-FOLDER]
set -u
tool=$1
here=$2
shots=${3:-}
. "$here/xvfb_session.sh"
sed "s|@WORK@|$work|g" "$here/ui_scripts/backstage.jsonl" > "$work/backstage.jsonl"
timeout 300 "$tool" "$work/backstage.jsonl" > "$work/out.jsonl" 2> "$work/err.log"
status=$?
fail=0
if [ $status -ne 0 ]; then echo "quorvel-ui-run ended with $status"; cat "$work/err.log"; fail=1; fi
if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/light_*.png "$work"/dark_*.png "$shots"/ 2>/dev/null; fi
for theme in light dark; do
  for page in home new open info saveAs print export options; do
    [ -s "$work/${theme}_$page.png" ] || { echo "no screenshot of $theme $page"; fail=1; }
  done
done
if grep -q '"error"' "$work/out.jsonl"; then echo "a request failed:"; grep '"error"' "$work/out.jsonl" | head -5; fail=1; fi
exit $fail
