# Shared set-up for ./run, ./test and ./bench: installs the Debian packages a
# step needs (or says exactly how to), then configures and builds with CMake.
# Sourced, not run: it defines functions only.

letrdril_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
letrdril_jobs="$(nproc 2>/dev/null || echo 2)"

# The packages each use needs, by Debian name.
letrdril_run_packages=(g++ cmake make pkg-config gzip libasound2-dev libsdl2-dev console-data)
letrdril_test_packages=(libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool imagemagick libx11-dev)

letrdril_install() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local apt=(apt-get install -y --no-install-recommends "${missing[@]}")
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

# letrdril_build DIR TARGET... -- CMAKE_OPTIONS...
letrdril_build() {
  local dir="$1"
  shift
  local targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    targets+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$letrdril_root" -B "$dir" "$@" >/dev/null || return 1
  fi
  local target_args=()
  local target
  for target in "${targets[@]}"; do target_args+=(--target "$target"); done
  cmake --build "$dir" -j "$letrdril_jobs" "${target_args[@]}" 2>&1 |
    grep -v -E '^\[ *[0-9]+%\]|^Consolidate|^-- ' || true
  [ "${PIPESTATUS[0]}" -eq 0 ]
}
