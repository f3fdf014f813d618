#!/usr/bin/env bash
# No benchmark writes into a record it did not make: each bench binary is run
# once (its quickest figure that drills a run with a name, where it has one)
# with a fresh HOME, no XDG_STATE_HOME and no LETRDRIL_PROGRESS, so that a run
# recorded by default would land in that HOME. Afterwards the HOME must hold
# nothing at all. ./benchmarks sets LETRDRIL_PROGRESS empty for all of them;
# this checks that each binary, run by itself, does not need it.
#   bench_record_test.sh BENCH_DIR
set -euo pipefail
bench_dir="$1"
home="$(mktemp -d)"
elsewhere="$(mktemp -d)"
trap 'rm -rf "$home" "$elsewhere"' EXIT
status=0
run() {
  local name="$1"
  shift
  echo "== $name $*"
  # Caches and settings of the libraries beneath (fonts, SDL) go elsewhere:
  # the HOME is the record's alone.
  if ! env -u XDG_STATE_HOME -u LETRDRIL_PROGRESS HOME="$home" XDG_CACHE_HOME="$elsewhere/cache" \
      XDG_CONFIG_HOME="$elsewhere/config" XDG_DATA_HOME="$elsewhere/data" \
      timeout 300 "$bench_dir/$name" "$@" >"$elsewhere/$name.out" 2>&1; then
    echo "$name failed:"
    cat "$elsewhere/$name.out"
    status=1
  fi
}
run e2e_bench pipe
run window_bench memory
run progress_bench write
run pure_bench --benchmark_min_time=0.001
run sound_bench --benchmark_min_time=0.001
left="$(find "$home" -mindepth 1)"
if [ -n "$left" ]; then
  echo "written into the HOME a benchmark did not make:"
  echo "$left"
  status=1
fi
exit $status
