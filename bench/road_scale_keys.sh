#!/usr/bin/env bash
# The keys after a drop (bench/road_scale.sh with ROAD_SCALE_KEYS=1) for several builds of the
# program, interleaved round by round so the machine's load falls on each alike: one line per
# build and round, with the load when it ended. A build folder needs `lunvar`,
# `bench/road_memory_driver` and its `CMakeCache.txt` (a copy of those three will do).
#   bench/road_scale_keys.sh COUNT ROUNDS BUILD...
# Pin it to cores of its own (taskset -c ...), as road_scale.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { echo "usage: $0 COUNT ROUNDS BUILD..." >&2; exit 2; }
count=$1 rounds=$2
shift 2
printf '%-24s %5s %7s %6s %6s  %s\n' build round listed key1 keys2-5 load
for round in $(seq "$rounds"); do
  for build in "$@"; do
    line=$(ROAD_SCALE_KEYS=1 bench/road_scale.sh "$count" 1 "$build" 2>/dev/null | awk '$1 == 1 {print $2, $3, $4}')
    read -r listed key1 keys <<<"${line:-- - -}"
    printf '%-24s %5s %7s %6s %6s  %s\n' "$build" "$round" "$listed" "$key1" "$keys" "$(uptime | sed 's/.*load average: //')"
  done
done
