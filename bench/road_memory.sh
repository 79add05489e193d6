#!/usr/bin/env bash
# Memory of the program as it runs for a user, as scripts/start starts it (the development
# build against the service double): its own process and the web engine's processes it
# starts, each round in a fresh home on a virtual display with a window manager. Twenty
# drawings are dropped onto the window with the real pointer, processed, then four are viewed
# in turn from the keyboard (Ctrl+Down). In MB, after start, after processing, after viewing,
# 30 s after that, and 10 s into a restart over the same list: resident once (each page
# counted once however many of the program's processes map it: what the program costs a
# machine where nothing else runs WebKit), the sum of resident (VmRSS, shared libraries
# counted in each process), of proportional (Pss: shared pages split between all processes of
# the machine that map them) and of private pages.
# Run as root (page frames), after building the program and the driver:
#   cmake --build build-dev --target lunvar road_memory_driver  (build-dev as scripts/start makes it)
#   bench/road_memory.sh [rounds] [build folder]
# ROAD_MEMORY_DRAWINGS=folder drops twenty copies of its PDFs in turn instead (the A0 sheets
# of ui/bench/a0Sheets.mjs, say). ROAD_MEMORY_SHOT=file.png keeps a screenshot of the last
# state, ROAD_MEMORY_LOG=file the program's output; ROAD_MEMORY_HOLD=seconds leaves the
# program up that long to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${2:-build-dev}
for tool in Xvfb openbox xdotool sqlite3 dbus-run-session gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
driver=$build/bench/road_memory_driver
[ -x "$build/lunvar" ] && [ -x "$driver" ] || { echo "build $build/lunvar and $driver first" >&2; exit 1; }
# Each round on a session bus of its own, for the secret store the program reads its token from.
if [ -z "${ROAD_MEMORY_SESSION:-}" ]; then
  echo "MB: resident once (each page counted once across the processes), sum of rss, of pss and of private;"
  echo "    then rss/pss/private of each kind of process"
  printf '%-10s %7s %7s %7s %7s\n' phase once rss pss private
  for round in $(seq "$rounds"); do
    echo "round $round"
    ROAD_MEMORY_SESSION=1 dbus-run-session -- "$0" 1 "$build" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' -e '^GNOME_KEYRING' >&2)
  done
  exit 0
fi
. scripts/node-path
# The double's port is the one the build's service address names (scripts/start: 47321; a
# build of this benchmark's own on another port does not wait for the road test to end).
port=$(sed -n 's|^SERVICE_API_BASE_URL:STRING=https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$build/CMakeCache.txt")
[ -n "$port" ] || { echo "$build is not built against a local double (see scripts/start)" >&2; exit 1; }

# The program's process and its web engine's processes: "pid name rss_kb pss_kb private_kb" each.
measure() {
  local pid=$1 all=$1 open=$1 next p
  while [ -n "$open" ]; do
    next=
    for p in $open; do next="$next $(pgrep -P "$p" || true)"; done
    open=$(echo $next)
    all="$all $open"
  done
  for p in $all; do
    local name
    name=$(awk '/^Name:/ {print $2}' "/proc/$p/status" 2>/dev/null) || continue
    [ "$p" = "$pid" ] || [[ $name == WebKit* ]] || continue
    echo "$p $name $(awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {v += $2} END {print r, p, v}' "/proc/$p/smaps_rollup")"
  done
}

# One line of the report: phase, then totals and each kind of process.
report() {
  local lines
  lines=$(measure "$2")
  echo "$lines" | awk -v phase="$1" -v unique="$("$driver" resident $(echo "$lines" | awk '{print $1}'))" '
    { kind = NR == 1 ? "program" : $2; rss[kind] += $3; pss[kind] += $4; own[kind] += $5; r += $3; p += $4; v += $5 }
    END {
      printf "%-10s %7.0f %7.0f %7.0f %7.0f |", phase, unique / 1024, r / 1024, p / 1024, v / 1024
      for (k in rss) printf " %s %.0f/%.0f/%.0f", k, rss[k] / 1024, pss[k] / 1024, own[k] / 1024
      printf "\n"
    }'
}

# Stops what a round started: the program, the double (its standard input closes), the window
# manager and the display.
cleanup() {
  local p
  for p in ${pid:-} ${wm:-} ${xvfb:-}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  if [ -n "${lifeline:-}" ]; then exec {lifeline}>&-; fi
  if [ -n "${root:-}" ]; then rm -rf "$root"; fi
  pid= lifeline= wm= xvfb= root=
  return 0
}
trap cleanup EXIT

run_round() {
  local home token log window
  # The build's service address is fixed; another run of the program against the double (the
  # road test, say) holds it for a while.
  for _ in $(seq 600); do ss -ltn "sport = :$port" | grep -q LISTEN || break; sleep 1; done
  root=$(mktemp -d)
  home=$root/home
  mkdir -p "$home" "$home/drawings"
  Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$root/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$root/display")"
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  export HOME=$home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME=
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  printf '\n' | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1
  token=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  printf %s "$token" | secret-tool store --label="Lunvar (lunvar_token)" xdg:schema com.korvenhall.lunvar key lunvar_token
  log=$root/double.log
  exec {lifeline}> >(node tests/service-double/main.mjs --port "$port" --token "$token" --until-stdin-closes >"$log" 2>&1)
  for _ in $(seq 100); do grep -q listening "$log" && break; sleep 0.1; done
  grep -q listening "$log" || { cat "$log" >&2; echo "the double did not start (is port $port taken?)" >&2; exit 1; }
  if [ -n "${ROAD_MEMORY_DRAWINGS:-}" ]; then
    # Twenty copies of the folder's PDFs in turn (the preview's A0 sheets, say).
    local sheets=("$ROAD_MEMORY_DRAWINGS"/*.pdf)
    for i in $(seq 0 19); do cp "${sheets[i % ${#sheets[@]}]}" "$home/drawings/sheet-$((100 + i)).pdf"; done
  else
    # The drawings the road drops: nineteen of one sheet and the sideways one.
    for i in $(seq 101 119); do cp tests/fixtures/pdf/A-101.pdf "$home/drawings/A-$i.pdf"; done
    cp tests/fixtures/pdf/S-201-turned.pdf "$home/drawings/"
  fi

  "$build/lunvar" >"$root/program.log" 2>&1 &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lunvar$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  sleep 5
  report started "$pid"
  "$driver" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$home"/drawings/*.pdf
  local db=$home/.config/com.korvenhall.lunvar/lunvar.db finished=0
  for _ in $(seq 600); do
    finished=$(sqlite3 -readonly "$db" "SELECT count(*) FROM session_files WHERE status = 'completed'" 2>/dev/null || echo 0)
    [ "$finished" -ge 20 ] && break
    sleep 0.5
  done
  [ "$finished" -ge 20 ] || echo "only $finished of 20 processed" >&2
  sleep 3
  report processed "$pid"
  # The preview's empty place takes the keyboard; each Ctrl+Down shows the next file.
  "$driver" keys $((X + 700)) $((Y + 800)) 4
  sleep 3
  report viewed "$pid"
  # A while later, left alone: what the engine gives back by itself.
  sleep 30
  report settled "$pid"
  [ -n "${ROAD_MEMORY_SHOT:-}" ] && import -window root "$ROAD_MEMORY_SHOT" 2>/dev/null || true
  # The program's output kept: ROAD_MEMORY_LOG=file.
  [ -n "${ROAD_MEMORY_LOG:-}" ] && cp "$root/program.log" "$ROAD_MEMORY_LOG"
  # Time to look at the processes by hand: ROAD_MEMORY_HOLD=seconds.
  if [ -n "${ROAD_MEMORY_HOLD:-}" ]; then
    echo "holding: program $pid, display $DISPLAY"
    sleep "$ROAD_MEMORY_HOLD"
  fi
  # Started again over the same list, as the road ends: what a restart gives back.
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^Lunvar$' >/dev/null || break; sleep 0.1; done
  "$build/lunvar" >>"$root/program.log" 2>&1 &
  pid=$!
  timeout 60 xdotool search --sync --onlyvisible --name '^Lunvar$' >/dev/null
  sleep 10
  report restarted "$pid"

  cleanup
}

run_round
