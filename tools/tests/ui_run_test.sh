#!/bin/sh
# quorvel-ui-run on a workbook LibreOffice made, under an Xvfb of its own (-displayfd, stopped by
# its PID) with Mesa's software renderer: the replies of the script and its dark screenshot.
# Usage: ui_run_test.sh QUORVEL-UI-RUN SCRIPT-FOLDER
set -u
tool=$1
here=$2
command -v soffice >/dev/null 2>&1 || { echo "LibreOffice is missing"; exit 77; }
no_prefs=
. "$here/xvfb_session.sh"
printf 'Item,Qty\nApples,3\nPears,5\n' > "$work/stock.csv"
(cd "$work" && HOME="$work" timeout 180 soffice --headless --convert-to xlsx stock.csv >/dev/null 2>&1)
[ -f "$work/stock.xlsx" ] || { echo "LibreOffice made no stock.xlsx"; exit 1; }
fail=0
run_expected dark 240
for at in 700,10 4,860 700,890; do  # 4,860: the sheet-tab strip left of its scroll bar
  got=$(convert "$work/dark.png" -format "%[pixel:p{$at}]" info: 2>/dev/null)
  case "$got" in
    "srgb(41,41,41)"|"srgba(41,41,41,1)"|"gray(41)") ;;
    *) echo "pixel $at is $got, not #292929"; fail=1 ;;
  esac
done
got=$(convert "$work/dark.png" -format "%[pixel:p{700,450}]" info: 2>/dev/null)
case "$got" in "srgb(255,255,255)"|"srgba(255,255,255,1)"|"white"|"gray(255)") ;; *) echo "grid pixel is $got"; fail=1 ;; esac
exit $fail
