#!/usr/bin/env bash
# Preview figures in the program's own window under a virtual display, on four A0 sheets:
# time from the settled key to the page shown, against a bare page drawing the same sheet with
# the same renderer in the same host (no pane, no React); the longest stall of the page's
# thread during load and render; zoom gesture frames (p95) and redraws per gesture; a zoom
# step's redraw at once and after the sheet has rested (a light sheet opens its renderer again
# then), medians. A light sheet besides the four, the road's first drawing.
# Run after building the test program (cmake --build build-test --target preview_e2e_app):
#   bench/preview_bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
app=build-test/tests/preview_e2e_app
sheets=build-test/a0-sheets
[ -x "$app" ] || { echo "build $app first" >&2; exit 1; }
[ -f "$sheets/a0-vector.pdf" ] || node ui/bench/a0Sheets.mjs "$sheets"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

report() { # page query -> the report's JSON
  HOME="$home" xvfb-run -a -s "-screen 0 1920x1200x24" "$app" "$1" "$2" 2>/dev/null | sed -n 's/^PREVIEW_REPORT //p' || true
}

printf '%-26s %10s %10s %6s %10s %10s %9s %8s %8s %9s\n' sheet pane_ms bare_ms ratio stall_ms bare_stall p95_ms redraws step_ms rested_ms
for sheet in "$sheets"/a0-*.pdf tests/fixtures/pdf/A-101.pdf; do
  path=$(realpath "$sheet")
  pane=() bare=()
  for _ in $(seq "$rounds"); do
    pane+=("$(report index.html "scenario=bench&sheet=$path")")
    bare+=("$(report bare.html "sheet=$path")")
  done
  node -e '
    const [name, rounds, ...runs] = process.argv.slice(1);
    const n = Number(rounds);
    const parse = (r) => (r ? JSON.parse(r) : { ok: false, error: "no report" });
    const pane = runs.slice(0, n).map(parse);
    const bare = runs.slice(n).map(parse);
    for (const r of [...pane, ...bare]) if (!r.ok) { console.log(name, "failed:", r.error); process.exit(0); }
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const p = median(pane.map((r) => r.settleToShown));
    const b = median(bare.map((r) => r.shown));
    const f = (x) => x.toFixed(0);
    console.log([name.padEnd(26), f(p).padStart(10), f(b).padStart(10), (p / b).toFixed(2).padStart(6),
      f(Math.max(...pane.map((r) => r.longestStall))).padStart(10), f(Math.max(...bare.map((r) => r.longestStall))).padStart(10),
      median(pane.map((r) => r.gestureP95)).toFixed(1).padStart(9), pane.map((r) => r.gestureRedraws).join(",").padStart(8),
      f(median(pane.map((r) => r.zoomStep))).padStart(8), f(median(pane.map((r) => r.zoomStepRested))).padStart(9)].join(" "));
  ' "$(basename "$sheet" .pdf)" "$rounds" "${pane[@]}" "${bare[@]}"
done
