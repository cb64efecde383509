# Shared by the side-by-side scripts that time a benchmark of ours against LibreOffice (and openpyxl):
# sourced, not run.
#
#   peer_setup BENCH [openpyxl] -- "$@"   checks the tools, sets $build, $bench and a temporary $work
#   elapsed COMMAND...                    prints the seconds COMMAND took, its output dropped
#   soffice_times TINY FULL               converts both to .xlsx in $work/out after one set-up run;
#                                         sets $tiny and $full to their seconds

peer_setup() {
  local name=$1
  shift
  local need_openpyxl=false
  if [ "${1:-}" = openpyxl ]; then need_openpyxl=true; shift; fi
  [ "${1:-}" = -- ] && shift
  build=${1:-build/bench}
  bench="$build/bench/$name"
  [ -x "$bench" ] || { echo "no $bench: configure with -DQUORVEL_BENCH=ON and build $name" >&2; exit 1; }
  command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }
  if $need_openpyxl; then
    /usr/bin/python3 -c 'import openpyxl' 2>/dev/null || { echo "openpyxl is not installed" >&2; exit 1; }
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

elapsed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

soffice_times() {
  local profile="-env:UserInstallation=file://$work/lo-profile"
  mkdir -p "$work/out"
  # The first run sets the profile up.
  soffice --headless "$profile" --convert-to xlsx --outdir "$work/out" "$1" >/dev/null 2>&1 || true
  tiny=$(elapsed soffice --headless "$profile" --convert-to xlsx --outdir "$work/out" "$1")
  full=$(elapsed soffice --headless "$profile" --convert-to xlsx --outdir "$work/out" "$2")
}
