#!/bin/sh
# Runs the given test program's "*Cups*" tests against a private cupsd: its own configuration,
# spool and Unix socket in a temporary folder, a default queue "testq" and a queue "other" whose
# backend writes each job's data and arguments to a folder. The daemon is stopped by its PID.
# Usage: cups_test.sh TEST-PROGRAM [GTEST-FILTER]
set -eu
program=$1
filter=${2:-*Cups*}
if [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/bin/lp ]; then
  echo "cupsd or lp is missing (scripts/install-deps.sh --test installs them)" >&2
  exit 1
fi
dir=$(mktemp -d /tmp/quorvel-cups-XXXXXX)
chmod 755 "$dir"
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
mkdir -p "$dir/etc" "$dir/spool" "$dir/tmp" "$dir/cache" "$dir/state" "$dir/bin/backend" "$dir/log" "$dir/jobs"
ln -s /usr/lib/cups/daemon "$dir/bin/daemon"
ln -s /usr/lib/cups/notifier "$dir/bin/notifier"
cat > "$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
CONF
# argv: job id, user, title, copies, options[, file]; the data on standard input without a file.
cat > "$dir/bin/backend/testfile" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct testfile "Unknown" "test file"'; exit 0; fi
out=${DEVICE_URI#testfile:}
if [ -n "${6:-}" ]; then cat "$6"; else cat; fi > "$out/job-$1.data"
printf 'title=%s\ncopies=%s\noptions=%s\n' "$3" "$4" "$5" > "$out/job-$1.args"
: > "$out/job-$1.data.done"
: > "$out/job-$1.args.done"
exit 0
BACKEND
chmod 0700 "$dir/bin/backend/testfile"

/usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" &
pid=$!
CUPS_SERVER=$dir/cups.sock
export CUPS_SERVER
tries=0
until [ -S "$dir/cups.sock" ] && /usr/bin/lpstat -r >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "the test cupsd did not start" >&2
    cat "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
/usr/sbin/lpadmin -p testq -E -v "testfile:$dir/jobs" -m raw 2>/dev/null
/usr/sbin/lpadmin -p other -E -v "testfile:$dir/jobs" -m raw 2>/dev/null
/usr/sbin/lpadmin -d testq
PLENK_TEST_CUPS_JOBS=$dir/jobs
export PLENK_TEST_CUPS_JOBS
"$program" --gtest_filter="$filter"
