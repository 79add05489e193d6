#!/usr/bin/env bash
# The program at scale, as a user meets it (the development build against the service double,
# a window manager, the token in the desktop's secret store): COUNT small, varied drawings
# made here are dragged onto the window with the real pointer in one drop. Each round, in a
# fresh home on a virtual display:
#   listed   ms from the drop to the rows on the screen
#   key1     ms from the first Ctrl+Down after that (30 ms after the rows show) to the screen
#            answering it (the row marked viewed or the viewer opening); keys2-5 the next four,
#            400 ms apart (their slowest)
#   done     s from the drop to every file processed
#   peak     MB, the most the program's processes held (their proportional set sizes, Pss,
#            summed; sampled every second from the drop to settled)
#   settled  MB, 30 s after every file is processed
#   export   s to export every file after a restart (automatic export, the output folder set
#            while the program was down), then MB: the most through the export, at its end and
#            30 s later; and the web process's own part of that last figure
# Run as root, after building the program and the driver:
#   cmake --build build-test --target lunvar road_memory_driver
#   bench/road_scale.sh [count] [rounds] [build folder]
# The benchmark's pointer, keys and screen reads work on the window's own boxes: the list's
# rows under the toolbar, the viewer on the right. ROAD_SCALE_SHOTS=folder keeps a screenshot
# of each state; ROAD_SCALE_LOG=folder the program's output and each round's memory samples;
# ROAD_DRIVER_WATCH_MS=N tells each change of the list's box in the N ms after the rows show,
# before any key (it should tell none). ROAD_SCALE_KB=N makes each drawing N KB larger
# (incompressible), for copies that cross the bridge as large files. ROAD_SCALE_KEYS=1 ends
# each round once the keys are timed (listed, key1 and keys2-5 only), for runs that measure
# just those (bench/road_scale_keys.sh compares builds so, round by round).
set -euo pipefail
# Read whole before it runs, so an edit while a long run goes on does not reach it.
{
cd "$(dirname "$0")/.."
count=${1:-1000}
rounds=${2:-1}
build=${3:-build-test}
for tool in Xvfb openbox xdotool sqlite3 dbus-run-session gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
driver=$build/bench/road_memory_driver
[ -x "$build/lunvar" ] && [ -x "$driver" ] || { echo "build $build/lunvar and $driver first" >&2; exit 1; }
. scripts/node-path
. bench/process_tree.sh
if [ -z "${ROAD_SCALE_SESSION:-}" ]; then
  drawings=$(mktemp -d)
  trap 'rm -rf "$drawings"' EXIT
  node bench/road_scale_drawings.mjs "$drawings" "$count" "${ROAD_SCALE_KB:-0}"
  echo "$count drawings ($(du -sh "$drawings" | cut -f1)); load: $(uptime | sed 's/.*load/load/')"
  if [ -n "${ROAD_SCALE_KEYS:-}" ]; then
    printf '%-6s %7s %6s %6s\n' round listed key1 keys2-5
  else
    printf '%-6s %7s %6s %6s %6s %6s %8s %7s %6s %6s %6s %6s\n' round listed key1 keys2-5 done peak settled export peak end later web
  fi
  for round in $(seq "$rounds"); do
    ROAD_SCALE_SESSION=1 ROAD_SCALE_ROUND=$round ROAD_SCALE_DRAWINGS=$drawings \
      dbus-run-session -- "$0" "$count" 1 "$build" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' -e '^GNOME_KEYRING' >&2)
  done
  echo "load: $(uptime | sed 's/.*load/load/')"
  exit 0
fi
port=$(sed -n 's|^SERVICE_API_BASE_URL:STRING=https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$build/CMakeCache.txt")
[ -n "$port" ] || { echo "$build is not built against a local double" >&2; exit 1; }

# The program's process and its web engine's processes.
processes() {
  local p
  for p in $(process_tree "$1"); do
    local name
    name=$(awk '/^Name:/ {print $2}' "/proc/$p/status" 2>/dev/null) || continue
    [ "$p" = "$1" ] || [[ $name == WebKit* ]] || continue
    echo "$p $name"
  done
}

# Pss of the program's processes together, in MB; with "web", of its web process alone.
pss_mb() {
  local p name total=0 kb
  while read -r p name; do
    [ "${2:-}" = web ] && [[ $name != WebKitWebProc* ]] && continue
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done < <(processes "$1")
  echo $((total / 1024))
}

# Samples the memory every second into `samples` until stopped.
start_sampling() {
  samples=$root/samples-$1
  ( while :; do echo "$(date +%s.%N) $(pss_mb "$pid")" >>"$samples"; sleep 1; done ) &
  sampler=$!
}
stop_sampling() {
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  sampler=
}
peak() { awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}' "$1"; }

cleanup() {
  local p
  for p in ${sampler:-} ${pid:-} ${wm:-} ${xvfb:-}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  if [ -n "${lifeline:-}" ]; then exec {lifeline}>&-; fi
  if [ -n "${root:-}" ]; then rm -rf "$root"; fi
  pid= lifeline= wm= xvfb= root= sampler=
  return 0
}
trap cleanup EXIT

shot() { [ -n "${ROAD_SCALE_SHOTS:-}" ] && mkdir -p "$ROAD_SCALE_SHOTS" && "$driver" shot "$ROAD_SCALE_SHOTS/round$ROAD_SCALE_ROUND-$1.png" || true; }

start_program() {
  "$build/lunvar" >>"$root/program.log" 2>&1 &
  pid=$!
  # Searched for again while windows come and go (a search that meets one going fails).
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Lunvar$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the program's window did not show" >&2; exit 1; }
}
stop_program() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^Lunvar$' >/dev/null 2>&1 || break; sleep 0.1; done
}
count_rows() { sqlite3 -readonly "$db" "$1" 2>/dev/null || echo 0; }

# Until QUERY counts COUNT rows, at most TRIES half seconds; prints the count it reached.
wait_rows() {
  local n=0
  for _ in $(seq "$3"); do
    n=$(count_rows "$1")
    [ "$n" -ge "$2" ] && break
    sleep 0.5
  done
  echo "$n"
}

# Whole seconds since the `date +%s.%N` reading given.
seconds_since() { echo "$(date +%s.%N) $1" | awk '{printf "%.0f", $1 - $2}'; }

# Keeps the program's output and the named samples of this round in ROAD_SCALE_LOG, if set.
keep_log() {
  [ -n "${ROAD_SCALE_LOG:-}" ] || return 0
  mkdir -p "$ROAD_SCALE_LOG"
  local f
  for f in program.log "$@"; do cp "$root/$f" "$ROAD_SCALE_LOG/round$ROAD_SCALE_ROUND-$f"; done
}

run_round() {
  local home token log
  for _ in $(seq 600); do ss -ltn "sport = :$port" | grep -q LISTEN || break; sleep 1; done
  root=$(mktemp -d)
  home=$root/home
  mkdir -p "$home" "$root/out"
  Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$root/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$root/display")"
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  export HOME=$home
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  printf '\n' | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1
  token=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  printf %s "$token" | secret-tool store --label="Lunvar (lunvar_token)" xdg:schema com.korvenhall.lunvar key lunvar_token
  log=$root/double.log
  exec {lifeline}> >(node tests/service-double/main.mjs --port "$port" --token "$token" --credits $((count + 100)) --until-stdin-closes >"$log" 2>&1)
  for _ in $(seq 100); do grep -q listening "$log" && break; sleep 0.1; done
  grep -q listening "$log" || { cat "$log" >&2; echo "the double did not start (is port $port taken?)" >&2; exit 1; }
  ls -d "$ROAD_SCALE_DRAWINGS"/*.pdf >"$root/list"
  db=$home/.config/com.korvenhall.lunvar/lunvar.db

  # A first start makes the database; then processed files are accepted as they come and
  # exported automatically, once an output folder is set (after the restart).
  start_program
  for _ in $(seq 100); do count_rows "SELECT count(*) FROM app_state" | grep -q . && break; sleep 0.1; done
  sleep 2
  stop_program
  sqlite3 "$db" "INSERT OR REPLACE INTO app_state (key, value) VALUES ('auto_accept', '1'), ('auto_export', '1')"

  start_program
  eval "$(xdotool getwindowgeometry --shell "$window")"
  sleep 5
  shot started
  # The boxes the driver watches: the first row's number and name (under the toolbar and the
  # column headers, where the empty state's card does not reach; right of the row's check box
  # and grip, which go on changing for a few hundred ms after the row shows and were taken for
  # the answer to the key), and the middle of the viewer below the list.
  local list="$((X + 75)),$((Y + 124)),400,18" view="$((X + WIDTH / 2 - 200)),$((Y + HEIGHT - 400)),400,250"
  start_sampling drop
  local dropped_at keys listed
  dropped_at=$(date +%s.%N)
  keys=$("$driver" dropkey "$window" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$list" "$view" "@$root/list")
  listed=$(echo "$keys" | awk '$1 == "listed" {print $2}')
  shot listed
  if [ -n "${ROAD_SCALE_KEYS:-}" ]; then
    printf '%-6s %7s %6s %6s\n' "$ROAD_SCALE_ROUND" "$listed" \
      "$(echo "$keys" | awk '$1 == "key" && $2 == 1 {print $3}')" \
      "$(echo "$keys" | awk '$1 == "key" && $2 > 1 && $3 > m {m = $3} END {print m}')"
    stop_sampling
    keep_log samples-drop
    cleanup
    return
  fi
  local finished done_s
  finished=$(wait_rows "SELECT count(*) FROM session_files WHERE status = 'completed'" "$count" 3600)
  done_s=$(seconds_since "$dropped_at")
  [ "$finished" -ge "$count" ] || { echo "only $finished of $count processed" >&2; done_s="-"; }
  shot processed
  sleep 30
  local settled drop_peak
  settled=$(pss_mb "$pid")
  stop_sampling
  drop_peak=$(peak "$root/samples-drop")
  shot settled

  # Restarted with the output folder set: the whole list is exported.
  stop_program
  sqlite3 "$db" "INSERT OR REPLACE INTO app_state (key, value) VALUES ('output_directory', '$root/out')"
  local started_at exported export_s
  started_at=$(date +%s.%N)
  start_program
  start_sampling export
  exported=$(wait_rows "SELECT count(*) FROM session_files WHERE exported_at IS NOT NULL" "$count" 7200)
  export_s=$(seconds_since "$started_at")
  [ "$exported" -ge "$count" ] || { echo "only $exported of $count exported" >&2; export_s="-"; }
  local at_end later web
  at_end=$(pss_mb "$pid")
  shot exported
  sleep 30
  later=$(pss_mb "$pid")
  web=$(pss_mb "$pid" web)
  stop_sampling
  printf '%-6s %7s %6s %6s %6s %6s %8s %7s %6s %6s %6s %6s\n' "$ROAD_SCALE_ROUND" "$listed" \
    "$(echo "$keys" | awk '$1 == "key" && $2 == 1 {print $3}')" \
    "$(echo "$keys" | awk '$1 == "key" && $2 > 1 && $3 > m {m = $3} END {print m}')" \
    "$done_s" "$drop_peak" "$settled" "$export_s" "$(peak "$root/samples-export")" "$at_end" "$later" "$web"
  keep_log samples-drop samples-export
  cleanup
}

run_round
exit
}
