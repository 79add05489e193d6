#!/usr/bin/env bash
# What one thing the page does costs in memory, on the program as the road leaves it: holds a
# road at MOMENT (bench/road_memory.sh's moments; "processed" comes soonest), then for each
# TRIAL script (a page script giving a promise, e.g. bench/road_memory_trials/*.js) reads the web
# process's anonymous memory after a full collection, runs the script, waits 10 s, collects
# again and reads it again: what the script left behind that the engine does not free.
# Run as bench/road_memory.sh is (root, a network namespace of its own, pinned cores), after
# building road_e2e in BUILD:
#   bench/road_memory_trial.sh BUILD MOMENT TRIAL.js...
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/node-path
build=$(realpath "$1")
moment=$2
shift 2
root=$(mktemp -d)
# The road itself in the background (exec), so that the end of this script ends it.
(cd "$build/tests" && WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9334 ROAD_MEMORY_LOG=$root/moments.log ROAD_MEMORY_HOLD_AT=$moment \
  ROAD_MEMORY_HOLD=900 exec "$build/tests/road_e2e" >"$root/road.log" 2>&1) &
held=$!
trap 'kill $held 2>/dev/null; rm -rf "$root"' EXIT
for _ in $(seq 600); do grep -qs '^holding' "$root/road.log" && break; sleep 0.5; done
program=$(awk '/^holding/ {print $3}' "$root/road.log")
[ -n "$program" ] || { tail -30 "$root/road.log" >&2; exit 1; }
web=$(for p in $(pgrep -P "$program"); do [[ $(cat "/proc/$p/comm") == WebKitWebProces ]] && echo "$p"; done)
page() { node --experimental-websocket --no-warnings bench/road_memory_page.mjs 127.0.0.1:9334 "$1"; }
collected() {
  page gc >/dev/null
  sleep 3
  page gc >/dev/null
  awk '/^Anonymous/ {printf "%.0f", $2 / 1024}' "/proc/$web/smaps_rollup"
}
for trial in "$@"; do
  before=$(collected)
  said=$(page "$(cat "$trial")")
  sleep 10
  after=$(collected)
  echo "$(basename "$trial"): web process anonymous MB after a collection $before -> $after ($((after - before)) MB left; $said)"
done
