#!/usr/bin/env bash
# The real program under the current (virtual) display with a throwaway HOME:
#   lunvar_smoke_test.sh <path to lunvar>
set -u
exe=$1
command -v xwininfo >/dev/null || { echo "xwininfo is missing (x11-utils)"; exit 77; }

root=$(mktemp -d)
pid=
xvfb=
trap 'kill $pid $xvfb 2>/dev/null; rm -rf "$root"' EXIT

# A display of our own when we can have one: other tests' windows cannot cover ours there.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$root/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  [ -s "$root/display" ] && export DISPLAY=":$(head -1 "$root/display")"
fi
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the program with HOME=$1 (further arguments are passed on) and waits for its window.
lunvar_windows() { xwininfo -root -tree 2>/dev/null | grep '"Lunvar": ('; }
start() {
  local home=$1; shift
  # The window of an earlier run may linger for a moment after its process has gone.
  for _ in $(seq 1 50); do lunvar_windows >/dev/null || break; sleep 0.1; done
  HOME=$home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= "$exe" "$@" >"$home/out" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    # Read the size only once the window is mapped: that is what the user first sees.
    id=$(lunvar_windows | awk '{print $1}' | head -1)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      size=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
      return 0
    fi
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop() { kill $pid 2>/dev/null; wait $pid 2>/dev/null; pid=; }
# The window draws its own resize border around the content, the same width on every side:
# true when $size is a content area of $1 x $2 inside such a border.
content_is() {
  local w=${size%x*} h=${size#*x}
  [ $((w - $1)) -eq $((h - $2)) ] && [ $((w - $1)) -ge 0 ] && [ $((w - $1)) -le 32 ]
}

# A fresh home: the data directory appears and the window opens at its configured size.
# Arguments on the command line change nothing.
home=$root/fresh; mkdir -p "$home"
if start "$home" --width 300 extra; then
  content_is 1400 900 || fail "fresh window is $size, expected 1400x900 and its border"
  hints=$(xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null)
  echo "$hints" | grep -q "minimum size: 900 by 600" || fail "no 900x600 minimum size: $hints"
  echo "$hints" | grep -q "maximum size" && fail "the window has a maximum size: $hints"
  for _ in $(seq 1 50); do [ -d "$home/.local/share/com.korvenhall.lunvar" ] && break; sleep 0.1; done
  [ -d "$home/.local/share/com.korvenhall.lunvar" ] || fail "data directory was not created"
else
  fail "no window appeared: $(cat "$home/out")"
fi
stop

# A size saved by an earlier run is restored.
home=$root/saved; mkdir -p "$home/.config/com.korvenhall.lunvar"
cat >"$home/.config/com.korvenhall.lunvar/.window-state.json" <<'JSON'
{"main": {"width": 1000, "height": 700, "x": 0, "y": 0, "maximized": false, "visible": true,
          "decorated": true, "fullscreen": false}}
JSON
if start "$home"; then
  content_is 1000 700 || fail "restored window is $size, expected 1000x700 and its border"
else
  fail "no window appeared: $(cat "$home/out")"
fi
stop

# A plain file where the data directory belongs stops start-up.
home=$root/blocked; mkdir -p "$home/.local/share"
echo x >"$home/.local/share/com.korvenhall.lunvar"
HOME=$home XDG_DATA_HOME= timeout 60 "$exe" >"$home/out" 2>&1
status=$?
[ $status -eq 101 ] || fail "blocked start-up exited with $status, expected 101"
grep -q "failed to create app data dir" "$home/out" || fail "missing fatal message: $(cat "$home/out")"

[ $failures -eq 0 ] && echo "lunvar smoke: all checks passed"
exit $((failures > 0))
