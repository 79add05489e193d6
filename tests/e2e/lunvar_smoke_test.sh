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
# A window manager, as users have: it carries out maximise and full screen.
wm=
if [ -n "$xvfb" ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
fi
trap 'kill $pid $wm $xvfb 2>/dev/null; rm -rf "$root"' EXIT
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

# What an earlier run saved comes back: size, position, maximised and full-screen state; the
# decorations come from the configuration whatever the file says.
state_file() { echo "$1/.config/com.korvenhall.lunvar/.window-state.json"; }
save_state() {  # home width height x y maximized fullscreen decorated
  mkdir -p "$1/.config/com.korvenhall.lunvar"
  cat >"$(state_file "$1")" <<JSON
{"main": {"width": $2, "height": $3, "x": $4, "y": $5, "maximized": $6, "visible": true,
          "decorated": $8, "fullscreen": $7}}
JSON
}
wm_state() { xprop -id "$id" _NET_WM_STATE 2>/dev/null; }
# The window's top-left corner and width on the screen, border included.
geometry() { eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "gx=" $4} /Absolute upper-left Y/ {print "gy=" $4} /Width:/ {print "gw=" $2}')"; }

home=$root/saved
save_state "$home" 1000 700 120 90 false false false
if start "$home"; then
  content_is 1000 700 || fail "restored window is $size, expected 1000x700 and its border"
  # Undecorated in the file, decorated in the configuration: the window keeps its border.
  [ "$size" != 1000x700 ] || fail "the window lost its decorations to the state file"
  geometry
  border=$(( (${size%x*} - 1000) / 2 ))
  [ $((gx + border)) -eq 120 ] && [ $((gy + border)) -eq 90 ] ||
    fail "restored window's content is at $((gx + border)),$((gy + border)), expected 120,90"
  if command -v xdotool >/dev/null; then
    # Closed with the interface's own Close button (again until the page has loaded and
    # takes the click): the state is written anew, as it was restored.
    rm "$(state_file "$home")"
    for _ in $(seq 1 30); do
      xdotool mousemove $((gx + gw - border - 23)) $((gy + border + 17)) click 1
      for _ in $(seq 1 10); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
      kill -0 $pid 2>/dev/null || break
    done
    kill -0 $pid 2>/dev/null && fail "the Close button did not end the program"
    [ -f "$(state_file "$home")" ] || touch "$(state_file "$home")"
    saved=$(tr -d ' \n' <"$(state_file "$home")")
    for field in '"width":1000' '"height":700' '"x":120' '"y":90' '"maximized":false' '"fullscreen":false'; do
      case $saved in *"$field"*) ;; *) fail "saved state lacks $field: $saved" ;; esac
    done
  else
    echo "SKIP: closing through the Close button needs xdotool"
  fi
else
  fail "no window appeared: $(cat "$home/out")"
fi
stop

if [ -n "$wm" ]; then
  for mode in maximized fullscreen; do
    home=$root/$mode
    if [ $mode = maximized ]; then save_state "$home" 1000 700 120 90 true false true
    else save_state "$home" 1000 700 120 90 false true true; fi
    if start "$home"; then
      want=_NET_WM_STATE_FULLSCREEN
      [ $mode = maximized ] && want=_NET_WM_STATE_MAXIMIZED_VERT
      for _ in $(seq 1 50); do wm_state | grep -q $want && break; sleep 0.1; done
      wm_state | grep -q $want || fail "$mode state was not restored: $(wm_state)"
      [ $mode = maximized ] && { wm_state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ || fail "not maximised across: $(wm_state)"; }
    else
      fail "no window appeared: $(cat "$home/out")"
    fi
    stop
  done
else
  echo "SKIP: maximised and full-screen states need openbox"
fi

# A plain file where the data directory belongs stops start-up.
home=$root/blocked; mkdir -p "$home/.local/share"
echo x >"$home/.local/share/com.korvenhall.lunvar"
HOME=$home XDG_DATA_HOME= timeout 60 "$exe" >"$home/out" 2>&1
status=$?
[ $status -eq 101 ] || fail "blocked start-up exited with $status, expected 101"
grep -q "failed to create app data dir" "$home/out" || fail "missing fatal message: $(cat "$home/out")"

[ $failures -eq 0 ] && echo "lunvar smoke: all checks passed"
exit $((failures > 0))
