#!/usr/bin/env bash
# Builds the Debian package from a built tree into a folder of its own and
# checks it: the control fields, no lintian error (warnings and notes are
# printed for the record), the files are those the install rules install in
# their Debian places, and the program unpacked from it runs.
#   package_test.sh BUILD_DIR INSTALLED_ROOT VERSION WORK_DIR
set -euo pipefail
build="$1" installed="$2" version="$3" work="$4"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
# A tree configured without a maintainer refuses to pack, with a clear line.
maintainer="$(grep -o '^set(CPACK_PACKAGE_CONTACT "[^"]*")' "$build/CPackConfig.cmake" |
  sed 's/.*"\(.*\)".*/\1/')"
if [ -z "$maintainer" ]; then
  if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/refused" >"$work/refused.log" 2>&1; then
    fail "a package without a maintainer was packed"
  fi
  grep -q 'the package needs a maintainer' "$work/refused.log" || fail "$(cat "$work/refused.log")"
  maintainer_args=(-D "CPACK_PACKAGE_CONTACT=letrdril package test <package-test@letrdril.invalid>")
else
  maintainer_args=()
fi
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" "${maintainer_args[@]}" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = letrdril ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends="$(field Depends)"
[[ "$depends" == *libc6* && "$depends" == *libasound2* && "$depends" == *libsdl2-2.0-0* &&
  "$depends" == *libsqlite3-0* && "$depends" == *libcurl4* ]] || fail "Depends: $depends"
[ "$(field Description | wc -l)" -ge 5 ] || fail "the description is short: $(field Description)"

status=0
report="$(lintian --fail-on error --pedantic --display-info "$deb" 2>&1)" || status=$?
echo "lintian:"
grep -v 'running with root privileges' <<<"$report" || true
[ $status -eq 0 ] || fail "lintian reports errors"
# The information tags too: none but what the overrides file explains.
if grep -E '^[IP]: ' <<<"$report"; then fail "lintian has information tags"; fi

# What the install rules install, where Debian keeps it: the program among the
# games, the manual page compressed; and the two files every package carries.
expected="$(cd "$installed" && find . -type f -printf '%P\n' |
  sed -e 's|^usr/bin/letrdril$|usr/games/letrdril|' -e 's|^\(usr/share/man/.*\)$|\1.gz|' \
    -e '\|^usr/share/doc/letrdril/LICENSE$|d'
  printf '%s\n' usr/share/doc/letrdril/copyright usr/share/doc/letrdril/changelog.gz \
    usr/share/lintian/overrides/letrdril)"
packed="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||')"
diff -u <(sort <<<"$expected") <(sort <<<"$packed") ||
  fail "the package's files differ from the installed ones (- installed, + packed)"

dpkg-deb -x "$deb" "$work/root"
grep -qx 'Exec=/usr/games/letrdril --window' "$work/root/usr/share/applications/letrdril.desktop" ||
  fail "the packed menu entry does not start /usr/games/letrdril"
output="$("$work/root/usr/games/letrdril" --version)" || fail "the packed program's --version failed"
[ "$output" = "letrdril $version" ] || fail "--version printed '$output'"
zcat "$work/root/usr/share/man/man6/letrdril.6.gz" | cmp -s - "$installed/usr/share/man/man6/letrdril.6" ||
  fail "the packed manual page is not the installed one"
echo "package $deb checked"
