#!/usr/bin/env bash
# Two builds of the same sources in two fresh trees pack to the same bytes:
# the package tree that ./test made, and a second one built here from
# nothing, both packed with the same SOURCE_DATE_EPOCH and maintainer.
#   reproducible_test.sh SOURCE_DIR BUILD_DIR WORK_DIR JOBS
set -euo pipefail
source_dir="$1" build="$2" work="$3" jobs="${LETRDRIL_JOBS:-$4}"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 1700000000)}"
maintainer="letrdril package test <package-test@letrdril.invalid>"
# The second tree is configured as the first was: its build type and every
# option of the project's own (the page the server's package carries, say).
options=()
while IFS= read -r entry; do options+=("-D$entry"); done < <(
  grep -E '^(CMAKE_BUILD_TYPE|LETRDRIL_[A-Z_]+):[A-Z]+=' "$build/CMakeCache.txt")
cmake -S "$source_dir" -B "$work/tree" "${options[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure"; }
cmake --build "$work/tree" -j "$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build"; }
for tree in "$build" "$work/tree"; do
  out="$work/deb-$(basename "$tree")"
  cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$out" -D "CPACK_PACKAGE_CONTACT=$maintainer" \
    >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "cpack in $tree"; }
done
first=("$work"/deb-"$(basename "$build")"/*.deb)
second=("$work"/deb-tree/*.deb)
if ! cmp "${first[0]}" "${second[0]}"; then
  mkdir -p "$work/a" "$work/b"
  dpkg-deb -R "${first[0]}" "$work/a" && dpkg-deb -R "${second[0]}" "$work/b"
  diff -r "$work/a" "$work/b" >&2 || true
  fail "two builds of the same sources differ"
fi
echo "two builds, one package: $(sha256sum "${first[0]}" | cut -c1-16)"
rm -rf "$work/tree"
