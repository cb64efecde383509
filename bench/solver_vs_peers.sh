#!/usr/bin/env bash
# Our Simplex LP (data.solver, bench/bench_solver.cpp) against LibreOffice's solve call (CoinMP and
# lp_solve through UNO) on the same models: transport (10 × 20), assignment (14 × 14), the full size
# (200 variables, 1,000 constraint cells) and the exponential cube of dimension 10, with glpsol and cbc
# on the same problems as CPLEX LP files printed as the floor. Runs alternate, ours then the peers', for
# ROUNDS rounds (default 1); the medians are compared. Target: ours at least 5 times faster than LibreOffice's solve
# call; objectives agree to 1e-9 relative.
# Usage: bench/solver_vs_peers.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/bench}
rounds=${2:-1}
bench="$build/bench/bench_solver"
[ -x "$bench" ] || { echo "no $bench: configure with -DQUORVEL_BENCH=ON and build bench_solver" >&2; exit 1; }
for tool in soffice glpsol cbc; do command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A filter=([transport]=BM_SolverTransport [assignment]=BM_SolverAssignment [fullSize]=BM_SolverSimplexFullSize
                   [cube10]=BM_SolverCube10)
: > "$work/times.jsonl"
for round in $(seq "$rounds"); do
  for model in transport assignment cube10 fullSize; do
    "$bench" --benchmark_filter="^${filter[$model]}(/|\$)" --benchmark_format=json 2>/dev/null |
      /usr/bin/python3 -c '
import json, re, sys
d = json.load(sys.stdin)
for b in d["benchmarks"]:
    m = re.search(r"objective ([-+0-9.e]+)", b.get("label", ""))
    ms = b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
    print(json.dumps({"model": sys.argv[1], "peer": "ours", "ms": ms, "objective": float(m.group(1)) if m else None,
                      "label": b.get("label", "")}))
' "$model" >> "$work/times.jsonl"
    /usr/bin/python3 "$here/solver_peers.py" "$work" "$model" >> "$work/times.jsonl"
  done
done
/usr/bin/python3 - "$work/times.jsonl" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
models = ["transport", "assignment", "cube10", "fullSize"]
peers = ["ours", "CoinMPSolver", "LpsolveSolver", "glpsol", "cbc"]
print("%-11s" % "model" + "".join("%16s" % p for p in peers) + "%10s  %s" % ("LO/ours", "objectives"))
ok = True
for m in models:
    line = "%-11s" % m
    med = {}
    objs = {}
    for p in peers:
        ts = [r["ms"] for r in rows if r["model"] == m and r["peer"] == p and "ms" in r]
        o = [r["objective"] for r in rows if r["model"] == m and r["peer"] == p and r.get("objective") is not None]
        if ts:
            med[p] = statistics.median(ts)
            line += "%13.1f ms" % med[p]
        else:
            line += "%16s" % "-"
        if o:
            objs[p] = o[-1]
    lo = [med[p] for p in ("CoinMPSolver", "LpsolveSolver") if p in med]
    ratio = min(lo) / med["ours"] if lo and "ours" in med and med["ours"] > 0 else float("nan")
    ref = objs.get("glpsol")
    agree = []
    for p, v in objs.items():
        same = ref is not None and abs(v - ref) <= 1e-9 * max(1.0, abs(ref))
        agree.append("%s %.10g%s" % (p, v, "" if same else " (differs)"))
        if p == "ours" and not same:
            ok = False
    line += "%9.1fx  %s" % (ratio, ", ".join(agree))
    print(line)
    if ratio < 5:
        ok = False
labels = [r["label"] for r in rows if r["peer"] == "ours" and r["model"] == "fullSize"]
if labels:
    print("full size, ours:", labels[-1])
sys.exit(0 if ok else 1)
PY
