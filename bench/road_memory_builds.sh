#!/usr/bin/env bash
# The road's memory of two builds side by side (bench/road_memory.sh), their rounds
# interleaved: in each round one road_memory.sh round (the floor and the road) for each build,
# their order turned each round, so a change in the machine's load falls on both. Prints the
# two builds' tables (each against the floors of its own rounds) and then, per moment, the
# min/median/max resident memory (each page counted once) of both and the ratio of their
# medians to the floor's median over all rounds.
# Run as bench/road_memory.sh is run (root, a network namespace of its own, pinned cores):
#   bench/road_memory_builds.sh ROUNDS BUILD_A BUILD_B
# ROAD_MEMORY_EACH_DIALOG=1 is passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
a=$(realpath "$2")
b=$(realpath "$3")
# ROAD_MEMORY_BUILDS_KEEP=folder keeps each round's output and readings there.
keep=${ROAD_MEMORY_BUILDS_KEEP:-}
if [ -n "$keep" ]; then mkdir -p "$keep"; else keep=$(mktemp -d); trap 'rm -rf "$keep"' EXIT; fi
echo "load before: $(uptime)"
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then order="a b"; else order="b a"; fi
  for which in $order; do
    build=$a
    [ "$which" = b ] && build=$b
    ROAD_MEMORY_KEEP="$keep/$which-$round" bench/road_memory.sh 1 "$build" >"$keep/$which-$round.out" 2>&1 ||
      { cat "$keep/$which-$round.out" >&2; exit 1; }
  done
  echo "round $round done: $(uptime)"
done
for which in a b; do
  cat "$keep"/$which-*/results.txt >"$keep/$which.txt"
done
python3 - "$keep/a.txt" "$keep/b.txt" "$a" "$b" <<'PY'
import sys, statistics
def load(path):
    values, order = {}, []
    for line in open(path):
        r = line.split()
        if len(r) < 4 or r[1] == 'stall':
            continue
        key = (r[1], r[2])
        if key not in values:
            order.append(key)
            values[key] = []
        values[key].append(int(r[3]) / 1024)
    return values, order
va, order = load(sys.argv[1])
vb, _ = load(sys.argv[2])
floors = va.get(('floor', 'floor'), []) + vb.get(('floor', 'floor'), [])
floor = statistics.median(floors)
print('resident MB, each page once; min/median/max over the rounds; ratio = median / floor median (%.0f MB, %d floors)' % (floor, len(floors)))
print('A = %s\nB = %s' % (sys.argv[3], sys.argv[4]))
print('%-18s %-17s %-6s %-17s %-6s %s' % ('moment', 'A', 'ratio', 'B', 'ratio', 'B - A (medians)'))
def mmm(v):
    v = sorted(v)
    return v[0], statistics.median(v), v[-1]
for key in order:
    if key[0] != 'program':
        continue
    x, y = va.get(key, []), vb.get(key, [])
    if not x or not y:
        continue
    ma, mb = mmm(x), mmm(y)
    print('%-18s %5.0f/%5.0f/%5.0f %5.2fx %5.0f/%5.0f/%5.0f %5.2fx %+5.0f' % (key[1], *ma, ma[1] / floor, *mb, mb[1] / floor, mb[1] - ma[1]))
PY
echo "load after: $(uptime)"
