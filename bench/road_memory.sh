#!/usr/bin/env bash
# Memory of the program along the whole road, beside its floor, rounds interleaved. Each
# round: the floor, a bare WebKitGTK window of the program's size and settings loading an
# empty page (road_memory_driver floor, on a display of its own with a window manager), read
# 3 s after its paint and 30 s after; then the road test (tests/e2e/road_test.cpp: twenty
# drawings dropped with the real pointer, processed, four viewed, the dialogs, the template
# and a rule, rename and export, a restart), which reads the program at each moment of it:
# first paint, processed, each sheet viewed once its drawing has settled, after the
# dialogs, after export, 30 s later left alone ("end") and after the restart. The road test
# runs the program in its own process, as all the end-to-end tests do; that process holds
# the test's few steps besides.
# In MB: resident once (each page counted once however many of the program's processes map
# it: what the program costs a machine where nothing else runs WebKit; the headline), the
# sums of proportional (Pss: shared pages split between all processes of the machine that map
# them, other helpers' WebKit too) and of private pages; min/median/max over the rounds and
# the ratio of the medians to the floor's (its 30 s reading).
# Run as root (page frames), in a network namespace of its own (the road's double has a fixed
# port), pinned to a few cores, after building the road test and the driver:
# (build-test configured as scripts/test configures it, with the double as the service)
#   cmake --build build-test --target road_e2e road_memory_driver
#   unshare -n sh -c 'ip link set lo up && exec taskset -c 9-11 bench/road_memory.sh [rounds] [build folder]'
# ROAD_MEMORY_KEEP=folder keeps each round's log and the road's output there;
# ROAD_MEMORY_EACH_DIALOG=1 reads the program after each of the dialogs as well.
# ROAD_MEMORY_ARMS='name:VAR=value[,VAR=value...] ...' runs, in each round, the road also once
# for each arm with those variables in the program's environment (the engine's processes
# inherit them; the floor never has them), as named rows beside the program as built: an
# engine option weighed against the same floor and the same rounds. ROAD_MEMORY_BUILD=folder
# among an arm's variables runs that build's road instead (another branch's, in the same
# rounds). The road's longest interface stall (from the drop to all processed) is given for
# each, as it may cost time.
# ROAD_MEMORY_INSPECT=1 runs instead one road that holds at each moment, where the page's
# script objects are collected through WebKit's remote inspector and the engine splits the
# page's memory (bench/road_memory_inspect.mjs): the script heap as it stays, and the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/process_tree.sh
rounds=${1:-5}
build=$(realpath "${2:-build-test}")
for tool in Xvfb openbox xprop python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
driver=$build/bench/road_memory_driver
road=$build/tests/road_e2e
[ -x "$road" ] && [ -x "$driver" ] || { echo "build $road and $driver first" >&2; exit 1; }
results=$(mktemp)
keep=${ROAD_MEMORY_KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"

cleanup() {
  local p
  for p in ${floor:-} ${wm:-} ${xvfb:-}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  if [ -n "${root:-}" ]; then rm -rf "$root"; fi
  floor= wm= xvfb= root=
  return 0
}
trap 'cleanup; rm -f "$results"' EXIT

# The driver's floor window and the engine's processes it started.
floor_processes() {
  local p
  for p in $(process_tree "$1"); do
    [ "$p" = "$1" ] || [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKit* ]] && echo "$p"
  done
}

floor_round() {
  root=$(mktemp -d)
  mkdir -p "$root/home"
  Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$root/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -1 "$root/display")" openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do DISPLAY=":$(head -1 "$root/display")" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  HOME=$root/home DISPLAY=":$(head -1 "$root/display")" "$driver" floor >"$root/floor.log" 2>/dev/null &
  floor=$!
  for _ in $(seq 300); do grep -qs painted "$root/floor.log" && break; sleep 0.1; done
  grep -q painted "$root/floor.log" || { echo "the floor window did not paint" >&2; exit 1; }
  sleep 3
  echo "$1 floor $("$driver" report painted $(floor_processes "$floor"))" >>"$results"
  sleep 27
  echo "$1 floor $("$driver" report floor $(floor_processes "$floor"))" >>"$results"
  cleanup
}

# road_round ROUND [ARM VAR=value,...]
road_round() {
  root=$(mktemp -d)
  local status=0 kind=program${2:+/$2} stall road=$road var
  local -a vars=() given=()
  [ -n "${3:-}" ] && IFS=, read -ra given <<<"$3"
  for var in "${given[@]}"; do
    if [[ $var == ROAD_MEMORY_BUILD=* ]]; then road=$(realpath "${var#*=}")/tests/road_e2e; else vars+=("$var"); fi
  done
  # From its build folder, as CTest runs it (its fixtures are found from there; its
  # screenshots go there).
  (cd "$(dirname "$road")" && env "${vars[@]}" ROAD_MEMORY_LOG="$root/moments.log" "$road" >"$root/road.log" 2>&1) || status=$?
  [ "$status" = 0 ] || echo "round $1${2:+ ($2)}: the road test failed (status $status); its readings are kept" >&2
  [ -s "$root/moments.log" ] || { tail -40 "$root/road.log" >&2; exit 1; }
  sed "s|^|$1 $kind |" "$root/moments.log" >>"$results"
  stall=$(sed -n 's/.*longest interface stall \([0-9]*\) ms.*/\1/p' "$root/road.log")
  [ -n "$stall" ] && echo "$1 stall $kind $stall" >>"$results"
  if [ -n "$keep" ]; then
    cp "$root/road.log" "$keep/road-$1${2:+-$2}.log"
    cp "$root/moments.log" "$keep/moments-$1${2:+-$2}.log"
  fi
  rm -rf "$root"
  root=
}

# One road held at each moment: a collection and the engine's split there, then the reading.
inspect_round() {
  root=$(mktemp -d)
  . scripts/node-path
  (cd "$build/tests" && WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9333 ROAD_MEMORY_LOG=$root/moments.log ROAD_MEMORY_HOLD_AT=all \
    ROAD_MEMORY_HOLD=12 "$road" >"$root/road.log" 2>&1) &
  local held=$! seen=0 n line pid moment pids
  while kill -0 "$held" 2>/dev/null; do
    n=$(grep -c '^holding' "$root/road.log" 2>/dev/null || true)
    if [ "${n:-0}" -gt "$seen" ]; then
      seen=$n
      line=$(grep '^holding' "$root/road.log" | tail -1)
      pid=$(echo "$line" | awk '{print $3}') moment=$(echo "$line" | awk '{print $5}')
      pids="$pid $(for p in $(pgrep -P "$pid"); do [[ $(cat "/proc/$p/comm") == WebKit* ]] && echo "$p"; done)"
      printf '%-16s collected: %s\n' "$moment" "$(timeout 60 node --experimental-websocket --no-warnings bench/road_memory_inspect.mjs 127.0.0.1:9333)"
      "$driver" report "$moment" $pids | awk '{printf "%-16s once %.0f MB | private:", $1, $2 / 1024; for (i = 6; i <= NF; i += 2) { split($(i + 1), a, "/"); printf " %s %.0f", $i, a[3] / 1024 } printf "\n"}'
    fi
    sleep 0.5
  done
  wait "$held" || tail -30 "$root/road.log" >&2
  rm -rf "$root"
  root=
}
if [ -n "${ROAD_MEMORY_INSPECT:-}" ]; then
  inspect_round
  exit 0
fi

read -ra arms <<<"${ROAD_MEMORY_ARMS:-}"
# The program as built and each arm, their order turned by one each round.
roads() {
  local -a all=("" "${arms[@]}")
  local i n=${#all[@]} arm
  for i in $(seq 0 $((n - 1))); do
    arm=${all[$(((i + $1 - 1) % n))]}
    if [ -z "$arm" ]; then road_round "$1"; else road_round "$1" "${arm%%:*}" "${arm#*:}"; fi
  done
}

echo "load before: $(uptime)"
for round in $(seq "$rounds"); do
  # The floor first in odd rounds and last in even ones, so a change in the machine's load
  # falls on both.
  if [ $((round % 2)) = 1 ]; then floor_round "$round"; roads "$round"; else roads "$round"; floor_round "$round"; fi
  echo "round $round done: $(uptime)"
done
[ -n "$keep" ] && cp "$results" "$keep/results.txt"

python3 - "$results" <<'EOF'
import sys, statistics
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
stalls = {}
for r in [r for r in rows if r[1] == 'stall']:
    stalls.setdefault(r[2], []).append(float(r[3]))
rows = [r for r in rows if r[1] != 'stall']
# round kind moment once rss pss private [name rss/pss/private]...
order, values, parts = [], {}, {}
for r in rows:
    key = (r[1], r[2])
    if key not in values:
        order.append(key)
        values[key] = []
    values[key].append([int(v) / 1024 for v in r[3:7]])
    kinds = {}
    for i in range(7, len(r), 2):
        kinds[r[i]] = kinds.get(r[i], 0) + int(r[i + 1].split('/')[2]) / 1024
    for name, own in kinds.items():
        parts.setdefault(key, {}).setdefault(name, []).append(own)
def label(key):
    kind, moment = key
    if kind == 'program':
        return moment
    return (kind.split('/', 1)[1] if kind.startswith('program/') else 'floor') + ' ' + moment
def mmm(v):
    v = sorted(v)
    return v[0], statistics.median(v), v[-1]
floor = values.get(('floor', 'floor'))
if not floor:
    sys.exit('no floor readings')
fo, fp, fv = (statistics.median(x[i] for x in floor) for i in (0, 2, 3))
print('MB, min/median/max over %d rounds; ratio = program median / floor median (floor: its 30 s reading)' % len(floor))
print('%-28s %-17s %-6s %-17s %-6s %-17s' % ('moment', 'once', 'ratio', 'proportional', 'ratio', 'private'))
for key in order:
    v = values[key]
    o, p, own = (mmm([x[i] for x in v]) for i in (0, 2, 3))
    name = label(key)
    print('%-28s %5.0f/%5.0f/%5.0f %5.2fx %5.0f/%5.0f/%5.0f %5.2fx %5.0f/%5.0f/%5.0f' % (
        name, *o, o[1] / fo, *p, p[1] / fp, *own))
print()
print('private MB of each kind of process, medians (a kind with several processes summed):')
for key in order:
    kinds = {}
    for name, v in parts[key].items():
        kinds[name] = statistics.median(v)
    name = label(key)
    print('%-28s %s' % (name, '  '.join('%s %.0f' % kv for kv in kinds.items())))
if stalls:
    print()
    print('longest interface stall of the road, drop to all processed, ms min/median/max:')
    for kind, v in stalls.items():
        name = kind.split('/', 1)[1] if '/' in kind else 'program'
        print('%-28s %.0f/%.0f/%.0f' % ((name,) + mmm(v)))
EOF
echo "load after: $(uptime)"
