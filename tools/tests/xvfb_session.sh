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
