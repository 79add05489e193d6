#!/usr/bin/env bash
# The updater end to end in the real program: a copy of the executable in a scratch folder
# finds the next version on a loopback release host, downloads it in the background, and
# the toolbar's "Install update" replaces the copy and restarts it, on the new version.
#   lunvar_update_test.sh LUNVAR NEXT_LUNVAR NEXT_VERSION SECRET_KEY ENDPOINT [SCREENS]
# NEXT_LUNVAR is the same program built under NEXT_VERSION; SECRET_KEY is the throwaway
# minisign key whose public half the build trusts; ENDPOINT the build's manifest address.
# The window's screenshots before and after staging and after the restart are kept in
# SCREENS, when given, for a person to look at.
set -u
exe=$1 next=$2 version=$3 secret_key=$4 endpoint=$5 screens=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox xdotool xwininfo import convert minisign node tar; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ -s "$secret_key" ] || { echo "SKIP: no release key (scripts/test makes one)"; exit 77; }
port=$(echo "$endpoint" | sed -n 's|^https://127\.0\.0\.1:\([0-9]*\)/files/latest\.json$|\1|p')
[ -n "$port" ] || { echo "SKIP: the build's update endpoint $endpoint is not a loopback release host"; exit 77; }

root=$(mktemp -d)
pid= host= wm= xvfb=
trap 'kill $pid $host $wm $xvfb 2>/dev/null; rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$root/host.log" ] && sed 's/^/  release host: /' "$root/host.log" | tail -10
  [ -f "$root/home/out" ] && sed 's/^/  program: /' "$root/home/out" | tail -20
  exit 1
}
# Waits for a condition, as long as the program lives; the limit only catches a hang.
wait_for() {
  local what=$1; shift
  for _ in $(seq 1 1800); do
    "$@" && return 0
    kill -0 $pid 2>/dev/null || fail "the program ended while waiting for $what"
    sleep 0.1
  done
  fail "gave up waiting for $what"
}

# A display and window manager of our own, so the pointer is ours and no window covers ours.
Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$root/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$root/display")"
openbox >/dev/null 2>&1 &
wm=$!

# The release: the next version packed as the release describes and signed for its version.
mkdir -p "$root/release/pack" "$root/app" "$root/home"
cp "$next" "$root/release/pack/lunvar"
tar -C "$root/release/pack" -czf "$root/release/lunvar-$version.tar.gz" lunvar
minisign -S -s "$secret_key" -m "$root/release/lunvar-$version.tar.gz" -x "$root/release/archive.minisig" \
  -t "lunvar $version version:$version" </dev/null >/dev/null || fail "could not sign the release"
cat >"$root/release/latest.json" <<JSON
{"version": "$version", "date": "2026-01-01T00:00:00Z", "notes": "The next version.",
 "platforms": {"linux-x86_64": {"url": "https://127.0.0.1:$port/files/lunvar-$version.tar.gz",
                                "signature": "$(base64 -w0 "$root/release/archive.minisig")"}}}
JSON
node "$here/release_host.mjs" "$root/release" "$port" >"$root/host.log" 2>&1 &
host=$!
for _ in $(seq 1 100); do grep -q '^listening' "$root/host.log" && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done
grep -q '^listening' "$root/host.log" || fail "the release host did not start: $(cat "$root/host.log")"

# The installed program, copied where the test may replace it. No session bus: the secret
# store answers at once that it is not there, and the user's keyring is never touched.
# With LUNVAR_KEEP_SESSION set the program keeps the caller's scratch home, data folders
# and session bus instead: a user's program, list and keyring, that the update must keep.
cp "$exe" "$root/app/lunvar"
cd "$root/home"
if [ -n "${LUNVAR_KEEP_SESSION:-}" ]; then
  session=(MESA_SHADER_CACHE_DISABLE=true)
else
  session=(HOME="$root/home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= MESA_SHADER_CACHE_DISABLE=true
    DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus")
fi
env "${session[@]}" "$root/app/lunvar" >"$root/home/out" 2>&1 &
pid=$!

viewable_window() {
  id=$(xwininfo -root -tree 2>/dev/null | grep '"Lunvar": (' | awk '{print $1}' | head -1)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
wait_for "the window" viewable_window
shot() { import -silent -window "$id" "$1" 2>/dev/null; }

# The interface's background check asks for the manifest and then the archive, which the
# host holds back: the window as it is now, before anything is staged.
wait_for "the archive to be asked for" grep -q "^GET /files/lunvar-$version.tar.gz" "$root/host.log"
grep -q '^GET /files/latest.json' "$root/host.log" || fail "the archive was asked for before the manifest"
shot "$root/before.png" || fail "no screenshot of the window"
touch "$root/release/release"

# Once staged, the toolbar offers the install: the only part of the window that changes.
# Its place is where two shots in a row differ from the first in the same box.
box= last_box=
changed_box() {
  shot "$root/after.png" || return 1
  last_box=$box
  box=$(convert "$root/before.png" "$root/after.png" -compose difference -composite -colorspace gray \
    -threshold 10% -format '%@' info: 2>/dev/null)
  # An unchanged image trims to nothing ("0x0+..." or the whole image at 1x1).
  case $box in ''|0x0*|1x1*) return 1 ;; esac
  [ "$box" = "$last_box" ]
}
wait_for "the install button" changed_box
if [ -n "$screens" ]; then
  mkdir -p "$screens"
  cp "$root/before.png" "$screens/update-pending.png"
  cp "$root/after.png" "$screens/update-staged.png"
fi
eval "$(echo "$box" | sed 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/bw=\1 bh=\2 bx=\3 by=\4/')"
# With files listed, what stands left of the button moves over to make room for it: the
# button is the rightmost piece of the change (its own gaps are narrower than 12 pixels).
eval "$(convert "$root/before.png" "$root/after.png" -compose difference -composite -colorspace gray -threshold 10% \
  -crop "${bw}x${bh}+${bx}+${by}" +repage -scale "${bw}x1!" -threshold 0 -depth 8 txt:- |
  awk -F'[,:]' 'BEGIN { start = -1 } NR > 1 && /#FFFFFF/ { if (start < 0 || $1 - last > 12) start = $1; last = $1 }
    END { if (start >= 0) print "bx=$((bx + " start ")) bw=" last - start + 1 }')"
[ "${bh:-999}" -lt 80 ] && [ "${bw:-999}" -lt 400 ] || fail "more than a button changed: $box"
eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "wx=" $4} /Absolute upper-left Y/ {print "wy=" $4}')"
xdotool mousemove $((wx + bx + bw / 2)) $((wy + by + bh / 2)) click 1

# The click installs and restarts: the copy now holds the next version's executable and
# the process runs it (the same process, a new image: not the old, deleted file).
installed() { cmp -s "$next" "$root/app/lunvar"; }
wait_for "the copy to be replaced" installed
running_new() { [ "$(readlink "/proc/$pid/exe")" = "$root/app/lunvar" ]; }
wait_for "the program to restart from the replaced file" running_new
[ -x "$root/app/lunvar" ] || fail "the installed executable is not executable"
# The new version's interface comes up and checks too (the old image is gone by now): it
# asks for the manifest again, and its window is the one shown then.
manifests() { grep -c '^GET /files/latest.json' "$root/host.log"; }
before_restart=$(manifests)
asked_again() { [ "$(manifests)" -gt "$before_restart" ]; }
wait_for "the new version's own check" asked_again
wait_for "the restarted program's window" viewable_window
[ -n "$screens" ] && shot "$screens/update-restarted.png"
echo "lunvar update: installed $version and restarted into it"
