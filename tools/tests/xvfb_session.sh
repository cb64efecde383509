# Sourced by the window tests: makes the folder $work (removed at exit) and starts an Xvfb of the
# test's own (-displayfd, stopped by its PID at exit) for a program drawn by Mesa's software renderer.
# $xvfb_screen sets the screen (default 1920x1080x24); $no_prefs is the QUORVEL_NO_PREFS the program
# sees (default 1: no preferences read or written; empty lets a test keep them in its own HOME).
# The server does not reset when its last client leaves: a program connecting while it resets is
# refused, and would start on another renderer.
work=$(mktemp -d)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${xvfb_screen:-1920x1080x24}" >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 QUORVEL_NO_PREFS="${no_prefs-1}"
unset QUORVEL_GRAPHICS

# What the window suites do after that, with $here their folder, $tool quorvel-ui-run and $runner
# quorvel-run; a check that fails says so and sets fail=1 (set fail=0 first).
# run_book FILE: runs the script FILE through quorvel-run (answers in FILE.out); a failed run or
# command ends the test.
run_book() {
  "$runner" "$1" > "$1.out" || { echo "quorvel-run failed on $1"; exit 1; }
  if grep -q '"error"' "$1.out"; then echo "a command failed:"; cat "$1.out"; exit 1; fi
}
# make_book NAME: ui_scripts/NAME.jsonl, its @WORK@ the folder, through run_book.
make_book() {
  sed "s|@WORK@|$work|g" "$here/ui_scripts/$1.jsonl" > "$work/$1.jsonl"
  run_book "$work/$1.jsonl"
}
# run_window NAME SECONDS [MODE]: ui_scripts/NAME.jsonl (@WORK@ the folder, @MODE@ the theme) through
# quorvel-ui-run with the folder as HOME, answers in $work/out.jsonl; a failed run ends the test.
run_window() {
  sed "s|@WORK@|$work|g; s|@MODE@|${3:-}|g" "$here/ui_scripts/$1.jsonl" > "$work/ui.jsonl"
  HOME="$work" timeout "$2" "$tool" "$work/ui.jsonl" > "$work/out.jsonl" 2> "$work/err.log" || {
    echo "quorvel-ui-run failed${3:+ ($3)}"; cat "$work/err.log"; exit 1; }
}
# run_expected NAME SECONDS: ui_scripts/NAME.jsonl through quorvel-ui-run, its answers (in
# $work/NAME.out) compared with ui_scripts/NAME.expected (@WORK@ the folder in both).
run_expected() {
  sed "s|@WORK@|$work|g" "$here/ui_scripts/$1.jsonl" > "$work/$1.jsonl"
  timeout "$2" "$tool" "$work/$1.jsonl" > "$work/$1.out" 2> "$work/$1.err"
  status=$?
  if [ $status -ne 0 ]; then echo "quorvel-ui-run ended with $status on $1"; cat "$work/$1.err"; fail=1; fi
  sed "s|@WORK@|$work|g" "$here/ui_scripts/$1.expected" > "$work/$1.want"
  diff -u "$work/$1.want" "$work/$1.out" || fail=1
}
# pixel_is PICTURE POINT R,G,B WHAT: the colour of the pixel at POINT (x,y) of $work/PICTURE.
pixel_is() {
  got=$(convert "$work/$1" -format "%[pixel:p{$2}]" info: 2>/dev/null)
  case "$got" in
    "srgb($3)"|"srgba($3,1)") ;;
    *) echo "$4 at $2 of $1 is $got, not rgb($3)"; fail=1 ;;
  esac
}
