#!/usr/bin/env bash
# The development run (scripts/dev-run, which scripts/start ends in) started under
# `xvfb-run -a` as a newcomer would, with no keyring, a locked one and an unlocked one: each
# reaches the program's window within a bounded time, and the token lands in the right keyring.
#   dev_run_test.sh <path to lunvar>
set -u
exe=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xprop dbus-daemon gnome-keyring-daemon gdbus secret-tool; do
  command -v $tool >/dev/null || { echo "$tool is missing"; exit 77; }
done

# Inside xvfb-run: start the run, wait for its window, close the program, wait for the run to end.
if [ "${2:-}" = --inside ]; then
  build=$3 out=$4
  started=$SECONDS
  "$source_dir/scripts/dev-run" "$build" >"$out" 2>&1 &
  run=$!
  window=
  while [ $((SECONDS - started)) -lt 120 ] && kill -0 $run 2>/dev/null; do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Lunvar": \(/ {print $1; exit}')
    [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' && break
    window=
    sleep 0.2
  done
  [ -n "$window" ] || { echo "no window after $((SECONDS - started)) s"; kill $run 2>/dev/null; exit 1; }
  echo "window after $((SECONDS - started)) s"
  pid=$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')
  kill "$pid"
  for _ in $(seq 100); do kill -0 $run 2>/dev/null || break; sleep 0.1; done
  kill -0 $run 2>/dev/null && { echo "the run did not end with its program"; kill $run; exit 1; }
  exit 0
fi

root=$(mktemp -d)
bus_pid=
# KEEP=1 leaves the runs' folders (their output in */out) for a look.
trap '[ -z "$bus_pid" ] || kill $bus_pid 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A session bus of the test's own with a keyring whose login collection is unlocked or locked.
test_keyring() {
  local state=$1 bus
  mkdir -p "$root/kr-$state/run" "$root/kr-$state/data"
  chmod 700 "$root/kr-$state/run"
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  bus_pid=$(sed -n 2p <<<"$bus")
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  printf %s secret | XDG_RUNTIME_DIR=$root/kr-$state/run XDG_DATA_HOME=$root/kr-$state/data \
    gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  if [ "$state" = locked ]; then
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" >/dev/null
  fi
}
login_locked() {
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets/collection/login \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked
}

# case | keyring the session has | what the run must say
cases=(
  "none|none|private keyring of its own"
  "locked|locked|private keyring of its own"
  "unlocked|unlocked|session's keyring"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name keyring says <<<"$row"
  dir=$root/$name
  mkdir -p "$dir/build" "$dir/home" "$dir/tmp"
  ln -s "$(realpath "$exe")" "$dir/build/lunvar"
  unset DBUS_SESSION_BUS_ADDRESS
  bus_pid=
  [ "$keyring" = none ] || test_keyring "$keyring"
  started=$SECONDS
  # As a newcomer's shell has it: no session bus (or the test's), an empty runtime folder.
  HOME=$dir/home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= XDG_RUNTIME_DIR=$dir/tmp TMPDIR=$dir/tmp \
    timeout 200 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$exe" --inside "$dir/build" "$dir/out" >"$dir/driver" 2>&1
  status=$?
  took=$((SECONDS - started))
  echo "$name: $(cat "$dir/driver") (run ended after $took s)"
  if [ $status -ne 0 ]; then
    fail "$name: the run did not reach its window and end with it (status $status)"
    sed 's/^/  | /' "$dir/out"
  fi
  grep -q "$says" "$dir/out" || { fail "$name: the run did not say \"$says\""; sed 's/^/  | /' "$dir/out"; }
  grep -q "service double listening" "$dir/out" || fail "$name: the double did not start"
  [ -s "$dir/build/service-double/state.json" ] || fail "$name: the double kept no state beside the build"
  # The private keyring's folder goes with the run.
  ls "$dir/tmp" | grep -q '^lunvar-keyring' && fail "$name: the private keyring was left behind"
  case $keyring in
    unlocked)
      [ -n "$(secret-tool lookup xdg:schema com.korvenhall.lunvar key lunvar_token)" ] ||
        fail "unlocked: the token is not in the session's keyring" ;;
    locked)
      [ "$(login_locked)" = "(<true>,)" ] || fail "locked: the session's keyring was unlocked" ;;
  esac
  [ -z "$bus_pid" ] || kill $bus_pid
  bus_pid=
done
[ $failures -eq 0 ] && echo "all development runs reached their window"
exit $((failures > 0))
