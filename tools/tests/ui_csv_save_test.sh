#!/bin/sh
# The window saves a book read from a .csv file as a user does it, with real X events (xdotool): Shift+F11
# inserts a sheet, a note is typed into it, Ctrl+S saves in place (the file keeps its own rows) and F12's
# chooser (zenity, typed into) saves the book as another .csv (the active sheet, the note). Run in the
# light theme and in the dark one (a click on the title bar's dark mode button); each save's notice bar
# is kept as a screenshot, in $QUORVEL_SHOTS when it is set. Under an Xvfb of its own.
# Usage: ui_csv_save_test.sh PROGRAM SCRIPT-FOLDER
set -u
program=$1
here=$2
command -v xdotool >/dev/null && command -v import >/dev/null && [ -x /usr/bin/zenity ] || { echo "xdotool, import or zenity is missing"; exit 77; }
xvfb_screen=1280x800x24
. "$here/xvfb_session.sh"
fail=0

# Waits up to 30 s for a window whose name matches; prints its id.
window_named() {
  i=0
  while [ $i -lt 300 ]; do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

shot() {
  import -window root "$work/$1.png"
  [ -n "${QUORVEL_SHOTS:-}" ] && mkdir -p "$QUORVEL_SHOTS" && cp "$work/$1.png" "$QUORVEL_SHOTS/"
  colours=$(convert "$work/$1.png" -format '%k' info:)
  [ "$colours" -gt 16 ] || { echo "$1: the screen holds $colours colours"; fail=1; }
}

rows=$(printf 'Name,Amount\r\nAnn,10\r\nBob,20\r\n' | od -An -c | tr -s ' ')
for theme in light dark; do
  dir="$work/$theme"
  mkdir -p "$dir/home"
  printf 'Name,Amount\r\nAnn,10\r\nBob,20\r\n' > "$dir/m.csv"
  HOME="$dir/home" "$program" "$dir/m.csv" > "$dir/program.log" 2>&1 &
  app=$!
  if ! window=$(window_named "m.csv"); then
    echo "$theme: no window"; cat "$dir/program.log"; kill "$app" 2>/dev/null; fail=1; continue
  fi
  xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 2>/dev/null
  sleep 3
  xdotool windowfocus --sync "$window" 2>/dev/null
  # The title bar's dark mode button, left of the comments button.
  [ "$theme" = dark ] && xdotool mousemove 980 18 click 1 mousemove 640 500 && sleep 1
  xdotool key shift+F11
  sleep 1
  xdotool type --delay 30 "a note"
  xdotool key Return
  sleep 0.5
  xdotool key ctrl+s
  sleep 2
  shot "csv-save-$theme"
  got=$(od -An -c "$dir/m.csv" | tr -s ' ')
  [ "$got" = "$rows" ] || { echo "$theme: m.csv holds$got after Ctrl+S"; fail=1; }

  xdotool key F12
  if chooser=$(window_named "Save As"); then
    sleep 1
    xdotool windowfocus --sync "$chooser" 2>/dev/null
    xdotool key ctrl+a
    xdotool type --delay 20 "$dir/notes.csv"
    xdotool key Return
    sleep 3
    shot "csv-save-as-$theme"
    got=$(od -An -c "$dir/notes.csv" 2>/dev/null | tr -s ' ')
    want=$(printf 'a note\r\n' | od -An -c | tr -s ' ')
    [ "$got" = "$want" ] || { echo "$theme: notes.csv holds$got"; fail=1; }
  else
    echo "$theme: F12 opened no chooser"; fail=1
  fi
  got=$(od -An -c "$dir/m.csv" | tr -s ' ')
  [ "$got" = "$rows" ] || { echo "$theme: m.csv holds$got at the end"; fail=1; }
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
done
exit $fail
