#!/usr/bin/env bash
# Takes the README's picture of the window: the program of a build opens the "budget" sample workbook
# in a private Xvfb (drawn by Mesa's software renderer, no preferences read or written), and the
# whole screen is kept as a PNG once the window has drawn.
#
# Usage: scripts/window-screenshot.sh [PROGRAM] [OUTPUT]
#   PROGRAM  default build/release/apps/quorvel/OmbriskLocal (./run.sh builds it)
#   OUTPUT   default docs/window.png
# Needs Xvfb, xdotool and ImageMagick's import (scripts/install-deps.sh --test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/apps/quorvel/OmbriskLocal}
output=${2:-docs/window.png}
[ -x "$program" ] || { echo "no program at $program (run ./run.sh or build the OmbriskLocal target)"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display") LIBGL_ALWAYS_SOFTWARE=1 QUORVEL_NO_PREFS=1 HOME="$work"

"$program" --sample budget >"$work/program.log" 2>&1 &
app_pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --name "Ombrisk Dozev" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "the program ended:"; cat "$work/program.log"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window after 30 s"; exit 1; }
# The window fills the screen; the first frames lay out fonts and the grid.
xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 2>/dev/null || true
sleep 4
mkdir -p "$(dirname "$output")"
import -window root "$work/shot.png"
# A screen of one colour means the window has not drawn: keep no such picture.
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 16 ] || { echo "the screen holds $colours colours: the window did not draw"; exit 1; }
mv "$work/shot.png" "$output"
echo "kept $output"
