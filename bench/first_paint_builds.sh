#!/usr/bin/env bash
# Start to first paint (`lunvar_host_bench first-paint`) for several builds, interleaved run by
# run so the machine's load falls on each alike. Each run measures a build against its own floor
# in the same process, LUNVAR_BENCH_ROUNDS rounds (5 unless set); one line per build and run with
# the medians, their ratio, the median of the page's own first render in place of the start
# page's drawing (takeover) and the load, then each build's ratios and medians as
# min/median/max. A BUILD is a build folder (its tests/lunvar_host_bench) or that executable.
#   taskset -c 7-9 bench/first_paint_builds.sh RUNS BUILD...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 RUNS BUILD..." >&2; exit 2; }
runs=$1
shift
export LUNVAR_BENCH_ROUNDS=${LUNVAR_BENCH_ROUNDS:-5}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
printf '%-40s %4s %8s %8s %6s %8s  %s\n' build run program floor ratio takeover load
for run in $(seq "$runs"); do
  for build in "$@"; do
    exe=$build
    [ -d "$build" ] && exe=$build/tests/lunvar_host_bench
    # "start to first paint, min/median/max of 5: program a/b/c ms, floor d/e/f ms, ratio R ..."
    output=$(xvfb-run -a -s "-screen 0 1920x1200x24" "$exe" first-paint 2>/dev/null || true)
    line=$(grep '^start to first paint' <<<"$output" || true)
    takeover=$(sed -n 's|^start to the page.s own first render.*: [0-9]*/\([0-9]*\)/[0-9]* ms.*|\1|p' <<<"$output")
    program=$(sed -n 's|.*program [0-9]*/\([0-9]*\)/[0-9]* ms.*|\1|p' <<<"$line")
    floor=$(sed -n 's|.*floor [0-9]*/\([0-9]*\)/[0-9]* ms.*|\1|p' <<<"$line")
    ratio=$(sed -n 's|.*ratio \([0-9.]*\)x of the medians.*|\1|p' <<<"$line")
    printf '%-40s %4s %8s %8s %6s %8s  %s\n' "$build" "$run" "${program:--}" "${floor:--}" "${ratio:--}" "${takeover:--}" \
      "$(uptime | sed 's/.*load average: //')"
    [ -n "$ratio" ] && echo "$build $ratio $program $floor ${takeover:-0}" >>"$results"
  done
done
echo
for build in "$@"; do
  awk -v b="$build" 'BEGIN { n = 0 }
    $1 == b { r[n] = $2; p[n] = $3; f[n] = $4; t[n] = $5; n++ }
    function mmm(a,   i, j, t, m) {
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      m = n % 2 ? a[int(n / 2)] : (a[n / 2 - 1] + a[n / 2]) / 2
      return a[0] "/" m "/" a[n - 1]
    }
    END { if (n) printf "%s: %d runs, ratio of medians min/median/max %s; program medians %s ms; floor medians %s ms; takeover medians %s ms\n", b, n, mmm(r), mmm(p), mmm(f), mmm(t) }
  ' "$results"
done
