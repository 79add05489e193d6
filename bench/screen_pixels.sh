#!/usr/bin/env bash
# The program's window, pixel for pixel, in two builds: the first screen, the table after a drop
# of three drawings, and the settings dialog over it, each in the light and the dark theme,
# taken by `lunvar_host_bench --snapshot` in a fresh home per picture, then compared with
# ImageMagick (`compare -metric AE`: the number of pixels that differ). For changes that must
# not change what the window shows. A BUILD is a build folder or its tests/lunvar_host_bench.
#   bench/screen_pixels.sh BUILD_A BUILD_B OUT_DIR   (in a network namespace of its own, so every
#   upload of the drop fails alike)
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD_A BUILD_B OUT_DIR" >&2; exit 2; }
cd "$(dirname "$0")/.."
fixtures=$PWD/tests/fixtures/pdf
out=$3
mkdir -p "$out"
exe() { if [ -d "$1" ]; then echo "$1/tests/lunvar_host_bench"; else echo "$1"; fi; }

# A state's script: the theme first (reloading once to take it), then what the state needs.
script() {
  local dark=$1 steps=$2
  cat <<EOF
(() => {
  const key = 'lunvar_theme_dark';
  if ((localStorage.getItem(key) === '1') !== $dark) {
    $dark ? localStorage.setItem(key, '1') : localStorage.removeItem(key);
    location.reload();
    return;
  }
  $steps
})();
EOF
}
drop="setTimeout(() => window.__WEFT__.__emit('weft://drag-drop', { paths: ['$fixtures/A-101.pdf', '$fixtures/M-301-table.pdf', '$fixtures/S-201-turned.pdf'], position: { x: 600, y: 400 } }), 300);"
dialog="setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Settings').click(), 1200);"

status=0
for theme in light dark; do
  dark=false
  [ "$theme" = dark ] && dark=true
  for state in first table dialog; do
    case $state in
      first) steps= ;;
      table) steps=$drop ;;
      dialog) steps="$drop $dialog" ;;
    esac
    js=$(mktemp --suffix=.js)
    script "$dark" "$steps" >"$js"
    for side in a b; do
      build=$1
      [ "$side" = b ] && build=$2
      home=$(mktemp -d)
      XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
        xvfb-run -a -s "-screen 0 1920x1200x24" "$(exe "$build")" --snapshot program "$out/$state-$theme-$side.png" "$js" \
        2>/dev/null || echo "$state-$theme-$side: no snapshot"
      rm -rf "$home"
    done
    rm -f "$js"
    differ=$(compare -metric AE "$out/$state-$theme-a.png" "$out/$state-$theme-b.png" "$out/$state-$theme-diff.png" 2>&1 || true)
    echo "$state $theme: $differ pixels differ"
    [ "$differ" = 0 ] || status=1
  done
done
exit $status
