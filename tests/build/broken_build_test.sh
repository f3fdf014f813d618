#!/usr/bin/env bash
# A source file that does not compile stops every way of building: in a copy
# of the source tree, the shared build step fails over the outputs of an
# earlier good build (their stale binaries must not pass for a success), and
# ./run, ./test, ./package, ./benchmarks and the web page's build each stop
# at the build with the compiler's message and a non-zero status.
#   broken_build_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

copy="$(mktemp -d "${TMPDIR:-/tmp}/letrdril-broken-build-XXXXXX")"
trap 'rm -rf "$copy"' EXIT
# The sources only: no build trees, no node modules, no history.
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=node_modules -cf - . |
  tar -C "$copy" -xf -
export LETRDRIL_JOBS=2

# expect_broken LOG STATUS FILE: the step failed, the compiler named FILE,
# and the build's failure is the last thing said (nothing ran after it).
expect_broken() {
  local log="$1" status="$2" file="$3"
  [ "$status" -ne 0 ] || { cat "$log" >&2; fail "exit status 0 over a broken $file"; }
  grep -q "$file.*error" "$log" || { cat "$log" >&2; fail "no compiler error for $file shown"; }
  tail -n 1 "$log" | grep -q '^letrdril: the build in .* failed$' ||
    { cat "$log" >&2; fail "it went on after the failed build"; }
}

# 1. Over an earlier good build, as after any edit: the step every script
# builds with. One small library keeps it quick.
stale_options=(-DCMAKE_BUILD_TYPE=Debug -DLETRDRIL_TESTS=OFF -DLETRDRIL_BENCH=OFF
  -DLETRDRIL_PACKAGING=OFF)
(source "$copy/scripts/setup.sh" &&
  letrdril_build "$copy/build/stale" letrdril_pixels -- "${stale_options[@]}") \
  >"$copy/good.log" 2>&1 || { cat "$copy/good.log" >&2; fail "the unbroken tree does not build"; }
echo 'this does not compile;' >>"$copy/src/pixels/sharp_scale.cpp"
(source "$copy/scripts/setup.sh" &&
  letrdril_build "$copy/build/stale" letrdril_pixels -- "${stale_options[@]}") \
  >"$copy/stale.log" 2>&1
expect_broken "$copy/stale.log" $? sharp_scale.cpp

# 2. Each entry point, with the first file that any of them compiles broken,
# so that each stops within seconds.
echo 'this does not compile;' >>"$copy/src/console/answer_parser.cpp"
for step in run package benchmarks test; do
  (cd "$copy" && "./$step") </dev/null >"$copy/$step.log" 2>&1
  expect_broken "$copy/$step.log" $? answer_parser.cpp
done
(source "$copy/scripts/setup.sh" && letrdril_build_web) >"$copy/web.log" 2>&1
expect_broken "$copy/web.log" $? answer_parser.cpp
echo "every build step stopped at the broken file"
