# Sourced by the memory benchmarks. `process_tree PID` prints PID and every process below it,
# one a line.
process_tree() {
  local all=$1 open=$1 next p
  while [ -n "$open" ]; do
    next=
    for p in $open; do next="$next $(pgrep -P "$p" || true)"; done
    open=$(echo $next)
    all="$all $open"
  done
  printf '%s\n' $all
}
