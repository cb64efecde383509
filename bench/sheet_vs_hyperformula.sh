#!/usr/bin/env bash
# Side by side: a row inserted at row 2 of 1,000,000 rows x 10 columns of numbers, alone and with
# 100,000 range formulas (=SUM(A{r}:J{r}) in K1:K100000), and the undo of that insertion: bench_sheet
# against HyperFormula under node, when HYPERFORMULA_DIR names a folder where
# `npm install hyperformula@3.5.0` was run (a temporary folder, never this repository). Targets: at
# most 0.5 s and 3 s for the insertions, 10 ms for the undo, and HyperFormula at least 1x our time.
# Usage: bench/sheet_vs_hyperformula.sh [BUILD_DIR]   (a build configured with -DQUORVEL_BENCH=ON)
set -euo pipefail
build=${1:-build/bench}
bench="$build/bench/bench_sheet"
[ -x "$bench" ] || { echo "no $bench: configure with -DQUORVEL_BENCH=ON and build bench_sheet" >&2; exit 1; }

ours=$("$bench" --benchmark_format=csv 2>/dev/null | awk -F, '/^"?BM_/ {gsub(/"/, "", $1); printf "%s %s\n", $1, $3}')
echo "$ours" | while read -r name ms; do printf 'quorvel %-32s %10.3f ms\n' "$name" "$ms"; done

if [ -n "${HYPERFORMULA_DIR:-}" ] && [ -d "$HYPERFORMULA_DIR/node_modules/hyperformula" ]; then
  (cd "$HYPERFORMULA_DIR" && node --max-old-space-size=12000 - <<'JS'
const { HyperFormula } = require('hyperformula');
function book(formulas) {
  const rows = [];
  for (let r = 0; r < 1000000; r++) {
    const row = [];
    for (let c = 0; c < 10; c++) row.push(r + c);
    if (r < formulas) row.push(`=SUM(A${r + 1}:J${r + 1})`);
    rows.push(row);
  }
  return HyperFormula.buildFromArray(rows, { licenseKey: 'gpl-v3', maxRows: 1048576 });
}
for (const formulas of [0, 100000]) {
  const hf = book(formulas);
  let t = process.hrtime.bigint();
  hf.addRows(0, [1, 1]);
  const insert = Number(process.hrtime.bigint() - t) / 1e6;
  t = process.hrtime.bigint();
  hf.undo();
  const undo = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(`hyperformula insert (${formulas} formulas)          ${insert.toFixed(3)} ms, undo ${undo.toFixed(3)} ms`);
  hf.destroy();
}
JS
  )
else
  echo "HYPERFORMULA_DIR not set: HyperFormula skipped"
fi
