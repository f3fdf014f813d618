#!/usr/bin/env bash
# Installs a built tree into a fresh DESTDIR the way a distribution does
# (prefix /usr) and checks what lands there: exactly the expected files, icons
# of the size their folder names, a desktop entry, metadata and manual page
# that their validators pass without a warning, and a program that runs.
#   install_test.sh BUILD_DIR DESTDIR VERSION
set -euo pipefail
build="$1" root="$2" version="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
cd "$root"

metainfo=(usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "not one metainfo file: ${metainfo[*]}"
app_id="$(basename "${metainfo[0]}" .metainfo.xml)"
grep -q "<id>$app_id</id>" "${metainfo[0]}" || fail "the metainfo file is not named by its id"

sizes=(16 32 48 64 128 256)
expected=(
  usr/bin/letrdril
  usr/share/man/man6/letrdril.6
  usr/share/applications/letrdril.desktop
  usr/share/icons/hicolor/scalable/apps/letrdril.svg
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/doc/letrdril/README.md
  usr/share/doc/letrdril/LICENSE
)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/letrdril.png"); done
# The class server, its manual and unit, and the page it serves (from the
# web build the tree names, when it names one).
expected+=(usr/sbin/letrdril-server usr/share/man/man8/letrdril-server.8
  usr/lib/systemd/system/letrdril-server.service)
page_from="$(sed -n 's/^LETRDRIL_PAGE_INSTALL_FROM:PATH=//p' "$build/CMakeCache.txt")"
if [ -n "$page_from" ]; then
  while IFS= read -r file; do expected+=("usr/share/letrdril/page/$file"); done < <(cd "$page_from" && find . -type f -printf '%P\n')
fi
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(find . -type f -printf '%P\n' | sort) ||
  fail "the installed files differ from the expected list (- expected, + installed)"
[ -x usr/bin/letrdril ] || fail "the program is not executable"

# PNG: width and height are the big-endian words at bytes 16 and 20.
for size in "${sizes[@]}"; do
  png="usr/share/icons/hicolor/${size}x${size}/apps/letrdril.png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}"
done
grep -q '<rect' usr/share/icons/hicolor/scalable/apps/letrdril.svg || fail "the SVG icon has no blocks"

desktop=usr/share/applications/letrdril.desktop
report="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $report"
# Hints are advice (this entry is in both the education and the games menu).
if grep -v ': hint: ' <<<"$report" | grep -q .; then fail "desktop-file-validate: $report"; fi
grep -qx 'Exec=/usr/bin/letrdril --window' "$desktop" || fail "the desktop entry does not start the window"
grep -qx 'Exec=/usr/bin/letrdril --window --progress' "$desktop" ||
  fail "the desktop entry has no Progress action"
grep -qx 'Icon=letrdril' "$desktop" || fail "the desktop entry does not name the icon"

report="$(appstreamcli validate --no-net --pedantic "${metainfo[0]}" 2>&1)" ||
  fail "appstreamcli validate: $report"
# And with the network's checks too: no address that does not answer.
grep -q 'example\.' "${metainfo[0]}" "$desktop" && fail "a stand-in address is shipped"
report="$(appstreamcli validate-tree --no-net "$root" 2>&1)" ||
  fail "appstreamcli validate-tree: $report"

# The page names the program and its version in its footer on purpose, which
# mandoc's style advice leaves to the system's own pages: that note alone is
# allowed.
report="$(mandoc -Tlint usr/share/man/man6/letrdril.6 2>&1 |
  grep -v 'STYLE: operating system explicitly specified: Os letrdril' || true)"
[ -z "$report" ] || fail "mandoc -Tlint: $report"

report="$(mandoc -Tlint -W warning usr/share/man/man8/letrdril-server.8 2>&1)" || fail "mandoc -Tlint: $report"
[ -z "$report" ] || fail "mandoc -Tlint: $report"
grep -qx 'ExecStart=/usr/sbin/letrdril-server' usr/lib/systemd/system/letrdril-server.service ||
  fail "the unit does not start the installed server"
output="$(usr/sbin/letrdril-server --version)" || fail "the installed server's --version failed"
[ "$output" = "letrdril-server $version" ] || fail "--version printed '$output'"

output="$(usr/bin/letrdril --version)" || fail "the installed program's --version failed"
[ "$output" = "letrdril $version" ] || fail "--version printed '$output', not 'letrdril $version'"
echo "installed and checked: ${#expected[@]} files in $root"
