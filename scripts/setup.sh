# Shared set-up for ./run, ./test and ./bench: installs the Debian packages a
# step needs (or says exactly how to), then configures and builds with CMake.
# Sourced, not run: it defines functions only.

letrdril_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# LETRDRIL_JOBS caps the parallel compiles (several trees built at once on
# one machine); by default, one a core.
letrdril_jobs="${LETRDRIL_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Builds of the same sources make the same bytes: the package's files are
# dated by the last commit, as reproducible builds ask.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$letrdril_root" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi

# The packages each use needs, by Debian name.
letrdril_run_packages=(g++ cmake make pkg-config gzip libasound2-dev libsdl2-dev libsqlite3-dev libncurses-dev
  console-data libcurl4-openssl-dev nlohmann-json3-dev libwayland-dev
  # letrdril-server: HTTPS (Boost.Beast, Asio, OpenSSL), passwords, QR codes,
  # a district's PostgreSQL.
  libboost-dev libssl-dev libsodium-dev libqrencode-dev libpq-dev)
letrdril_test_packages=(libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xdotool imagemagick libx11-dev xterm xfonts-base strace mandoc desktop-file-utils appstream
  lintian openssl curl libcpp-httplib-dev weston libweston-10-dev x11-xkb-utils
  # The server's PostgreSQL store: a database started by the tests.
  postgresql)
# The icons (rsvg-convert) and the Debian package (dpkg-shlibdeps, file).
letrdril_package_packages=(librsvg2-bin dpkg-dev file)
# The web page: the compiler, the bundler and minifier of its scripts, and
# the three browser engines its tests drive: chromium, firefox-esr and
# WebKitGTK's MiniBrowser with its WebKitWebDriver (npm fetches their
# drivers, playwright-core, puppeteer-core and selenium-webdriver, pinned in
# tests/web/package-lock.json); certutil (libnss3-tools) puts the class
# server's certificate in a Firefox profile's own store; and a sound server
# of the tests' own for the page's sound as heard: PipeWire with its
# PulseAudio server, WirePlumber and a D-Bus session bus for them, and
# pulseaudio-utils' parec to record it.
letrdril_web_packages=(emscripten esbuild chromium firefox-esr webkit2gtk-driver console-data
  librsvg2-bin libnss3-tools pipewire wireplumber dbus-daemon pulseaudio-utils)

letrdril_install() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  # Waits for another apt to finish rather than failing on its lock.
  local apt=(apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}")
  if [ "$(id -u)" -eq 0 ]; then
    echo "letrdril: installing ${missing[*]}" >&2
    if ! DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null; then
      DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null
    fi
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    echo "letrdril: installing ${missing[*]}" >&2
    if ! sudo -n env DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null; then
      sudo -n apt-get update -qq >/dev/null && sudo -n env DEBIAN_FRONTEND=noninteractive "${apt[@]}" >/dev/null
    fi
  else
    echo "letrdril: some packages are missing. Install them with:" >&2
    echo "  sudo ${apt[*]}" >&2
    return 1
  fi
}

# letrdril_quiet_build DIR [--target T]...
# Builds DIR with the progress lines left out, so that the compiler's own
# messages stand out; fails when the build fails.
letrdril_quiet_build() {
  local dir="$1"
  shift
  local status=0
  # The filter never fails (a build may print nothing else), so under
  # pipefail the pipeline's status is the build's.
  (set -o pipefail
    cmake --build "$dir" -j "$letrdril_jobs" "$@" 2>&1 |
      { grep -v -E '^\[ *[0-9]+%\]|^Consolidate|^-- ' || true; }) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "letrdril: the build in $dir failed" >&2
    return "$status"
  fi
}

# letrdril_build DIR TARGET... -- CMAKE_OPTIONS...
# Configures DIR when it is new or its options changed since the last time.
letrdril_build() {
  local dir="$1"
  shift
  local targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    targets+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  local options_file="$dir/.letrdril-options"
  if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$options_file" 2>/dev/null)" != "$*" ]; then
    cmake -S "$letrdril_root" -B "$dir" "$@" >/dev/null || return 1
    printf '%s' "$*" >"$options_file"
  fi
  local target_args=()
  local target
  for target in "${targets[@]}"; do target_args+=(--target "$target"); done
  letrdril_quiet_build "$dir" "${target_args[@]}"
}

# Installs what the web page needs: the packages, and npm where node came without it.
letrdril_install_web() {
  letrdril_install "${letrdril_web_packages[@]}" || return 1
  command -v npm >/dev/null 2>&1 || letrdril_install npm
}

# Builds the web page into build/web/page (its own tree, cross-compiled).
letrdril_build_web() {
  local dir="$letrdril_root/build/web"
  # Debian's emscripten finds its node modules only through NODE_PATH.
  export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    emcmake cmake -S "$letrdril_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
  fi
  letrdril_quiet_build "$dir"
}

# The browser tests' node modules, as the lock file pins them; installed
# again only when the lock file changed.
letrdril_npm_web() {
  local web="$letrdril_root/tests/web"
  if ! cmp -s "$web/package-lock.json" "$web/node_modules/.letrdril-lock" 2>/dev/null; then
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || return 1
    cp "$web/package-lock.json" "$web/node_modules/.letrdril-lock"
  fi
}
