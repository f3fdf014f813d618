#!/usr/bin/env bash
# The server's systemd unit as installed, tried without a running systemd:
# systemd-analyze verify passes it without a word (every setting known, its
# program and manual page there), systemd-analyze security rates its exposure
# no higher than it is, and the installed server starts as the unit starts
# it: as an unprivileged user with HOME=/ (a dynamic user's), its state in
# STATE_DIRECTORY made with the unit's mode, under the unit's umask, and
# under strace, so that every system call it makes is one that the unit's
# SystemCallFilter lets through (a call it forbids kills the service).
# Exits 77 (a skip) where systemd-analyze is missing.
#   service_test.sh DESTDIR
set -euo pipefail
installed="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze on this machine"; exit 77; }
command -v strace >/dev/null || fail "strace is missing (the set-up's test packages have it)"

unit_name=letrdril-server.service
# The exposure that systemd-analyze security gives the unit, in tenths: what
# is left open is the network (the server's job) and local sockets (a
# PostgreSQL store over its socket).
max_exposure=11

work="$(mktemp -d)"
server_pid=""
# The server runs as strace's child: stopped first, then strace.
stop_server() { kill "$1" $(cat /proc/"$server_pid"/task/*/children 2>/dev/null) 2>/dev/null; }
cleanup() {
  if [ -n "$server_pid" ]; then
    stop_server -KILL
    kill "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The unprivileged user reads the installed tree and writes its state here.
chmod 0755 "$work"

# A root of the installed files and the system's own units, which the unit's
# default dependencies (sysinit.target and the like) name.
root="$work/root"
mkdir -p "$root"
cp -a "$installed/." "$root/"
chmod 0755 "$root"
mkdir -p "$root/usr/lib/systemd/system"
for dir in /usr/lib/systemd/system /lib/systemd/system; do
  [ -d "$dir" ] && cp -rn "$dir/." "$root/usr/lib/systemd/system/"
done
unit="$root/usr/lib/systemd/system/$unit_name"
[ -f "$unit" ] || fail "no $unit_name installed"

report="$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" "$unit_name" 2>&1)" ||
  fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify: $report"

report="$(systemd-analyze security --offline=yes --root="$root" --threshold="$max_exposure" \
  "$unit_name" 2>&1)" || fail "systemd-analyze security: over $max_exposure tenths: $report"
grep 'Overall exposure level' <<<"$report"

# The unit's own settings.
setting() { sed -n "s/^$1=//p" "$unit" | tail -1; }
exec_start="$(setting ExecStart)"
state_name="$(setting StateDirectory)"
state_mode="$(setting StateDirectoryMode)"
umask_value="$(setting UMask)"
[ "$(setting DynamicUser)" = yes ] || fail "the unit runs the server as no user of its own"
[ "$exec_start" = /usr/sbin/letrdril-server ] || fail "ExecStart is '$exec_start'"
[ "$state_name" = letrdril-server ] || fail "StateDirectory is '$state_name'"
[ -n "$state_mode" ] && [ -n "$umask_value" ] || fail "the unit sets no StateDirectoryMode or UMask"

# What systemd would give the service: a user of its own (here nobody), its
# state folder made for it, and an environment of its own.
state="$work/var/lib/$state_name"
mkdir -p "$work/var/lib"
mkdir -m "$state_mode" "$state"
chown nobody:nogroup "$state"
# strace, run as the service's user, counts its calls into here.
calls="$work/calls"
mkdir "$calls"
chown nobody:nogroup "$calls"
# A tree built without the web page installs none: a stand-in for it.
page="$root/usr/share/letrdril/page"
[ -f "$page/index.html" ] || { mkdir -p "$page" && echo '<!doctype html><title>letrdril</title>' >"$page/index.html"; }

# The one departure from the unit: a free port on the loopback, not 8443.
as_service=(env -i HOME=/ PATH=/usr/sbin:/usr/bin STATE_DIRECTORY="$state" LETRDRIL_SERVER_PORT=0
  LETRDRIL_SERVER_ADDRESS=127.0.0.1
  setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs
  bash -c 'umask "$1"; shift; exec "$@"' umask "$umask_value")

echo "a-long-password" | "${as_service[@]}" strace -f -qq -c -U name -o "$calls/teacher" \
  "$root$exec_start" --add-teacher ann >"$work/teacher.log" 2>&1 ||
  fail "--add-teacher under the unit's settings: $(cat "$work/teacher.log")"

"${as_service[@]}" strace -f -qq -c -U name -o "$calls/server" "$root$exec_start" \
  >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's|.*serving https://[^ ]*:\([0-9]*\)/.*|\1|p' "$work/server.log")"
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server stopped: $(cat "$work/server.log")"
  sleep 0.1
done
[ -n "$port" ] || fail "the server did not start: $(cat "$work/server.log")"

certificate="$state/certificate.pem"
curl -sf --cacert "$certificate" "https://localhost:$port/" -o "$work/index.html" ||
  fail "the page is not served"
cmp -s "$work/index.html" "$page/index.html" || fail "the page served is not the installed one"
answer="$(curl -s --cacert "$certificate" -o /dev/null -w '%{http_code}' \
  -H 'Content-Type: application/json' --data '{"device":"aaaaaaaaaaaaaaaa","runs":[]}' \
  "https://localhost:$port/api/classes/2345678923/runs")"
[ "$answer" = 404 ] || fail "a post to an unknown class got $answer, not 404"
answer="$(curl -s --cacert "$certificate" -o /dev/null -w '%{http_code}' \
  --data 'name=ann&password=not-this-one' "https://localhost:$port/teacher/login")"
[[ "$answer" == 4* || "$answer" == 3* ]] || fail "a failed login got $answer"

# strace exits with the server's status.
stop_server -TERM
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" = 0 ] || fail "the server's stop by SIGTERM exited $status: $(cat "$work/server.log")"

# Its state as the unit keeps it: the folder private, the database 0600.
[ "$(stat -c %a "$state")" = "${state_mode#0}" ] || fail "the state folder is $(stat -c %a "$state")"
for file in "$state"/*; do
  [ "$(stat -c %U "$file")" = nobody ] || fail "$file is not the service's own"
  [ $(("0$(stat -c %a "$file")" & 077)) = 0 ] || fail "$file is $(stat -c %a "$file"): others may read it"
done
[ -f "$state/server.sqlite" ] || fail "no database in the state folder: $(ls "$state")"

# The unit's SystemCallFilter lines: an allow list, then groups taken out.
expand() {
  local name
  for name in "$@"; do
    if [[ "$name" == @* ]]; then
      expand $(systemd-analyze syscall-filter --no-pager "$name" |
        sed -n 's/^    \([@a-z0-9_-]*\)$/\1/p')
    else
      echo "$name"
    fi
  done
}
allowed="$(expand $(sed -n 's/^SystemCallFilter=\([^~].*\)/\1/p' "$unit") | sort -u)"
denied="$(expand $(sed -n 's/^SystemCallFilter=~//p' "$unit") | sort -u)"
[ -n "$allowed" ] || fail "the unit has no SystemCallFilter allow list"
let_through="$(comm -23 <(echo "$allowed") <(echo "$denied"))"
for counted in "$calls"/*; do
  used="$(sed -n '3,$p' "$counted" | grep -v -e '^-' -e '^total' | sort -u)"
  [ -n "$used" ] || fail "strace counted no calls in $counted"
  stopped="$(comm -23 <(echo "$used") <(echo "$let_through"))"
  [ -z "$stopped" ] || fail "the unit's SystemCallFilter forbids what the server calls: $stopped"
done
echo "the unit verified, and the server ran under its settings on port $port"
