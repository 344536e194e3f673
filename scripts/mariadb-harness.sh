#!/usr/bin/env bash
# A private MariaDB server for the database tests.
#
#   mariadb-harness.sh start DIR   initialise a throwaway data directory in DIR,
#                                  start a server on a socket of its own (no
#                                  networking) and create the test database
#   mariadb-harness.sh stop DIR    shut that server down and remove DIR
#
# Everything the server uses lives under DIR: data, socket, pid file, log.
# Server and clients read no option file but the one written here, so a
# system server (one that apt may have started, say) is never touched, and
# the server keeps its compiled-in defaults, the strict sql_mode included.
#
# DIR/client.cnf holds the client options (socket, user, character set,
# database); use it as `mariadb --defaults-file=DIR/client.cnf`.
set -euo pipefail

readonly DATABASE=varlo
readonly MARKER=.varlo-mariadb-harness

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
dir=$2
[ -n "$dir" ] || usage
case "$action" in
  start) mkdir -p "$dir" ;;
  stop) [ -d "$dir" ] || exit 0 ;;
  *) usage ;;
esac
dir=$(cd "$dir" && pwd)

log() { echo "mariadb-harness: $*" >&2; }

# The pid of the server started in DIR, when it is still running. The pid
# file alone is not trusted: the process must run with our data directory.
server_pid() {
  local pid
  [ -f "$dir/mariadbd.pid" ] || return 1
  pid=$(cat "$dir/mariadbd.pid" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "--datadir=$dir/data" || return 1
  echo "$pid"
}

# A Unix socket path holds at most 107 bytes; a deep build directory can go
# past that, so the socket then lives in a short directory of its own.
socket_path() {
  if [ -f "$dir/socket-path" ]; then
    cat "$dir/socket-path"
    return
  fi
  local socket="$dir/mariadbd.sock"
  if [ ${#socket} -gt 100 ]; then
    socket="$(mktemp -d "${TMPDIR:-/tmp}/varlo-db.XXXXXX")/mariadbd.sock"
  fi
  echo "$socket" >"$dir/socket-path"
  echo "$socket"
}

stop_server() {
  local pid
  pid=$(server_pid) || return 0
  if [ -f "$dir/client.cnf" ]; then
    timeout 60 mariadb-admin --defaults-file="$dir/client.cnf" shutdown >/dev/null 2>&1 || true
  fi
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  log "server $pid did not shut down; killing it"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  log "server $pid is still running"
  return 1
}

remove_dir() {
  if [ -f "$dir/socket-path" ]; then
    local socket_dir
    socket_dir=$(dirname "$(cat "$dir/socket-path")")
    [ "$socket_dir" = "$dir" ] || rm -rf -- "$socket_dir"
  fi
  rm -rf -- "$dir"
}

# Only a directory this script made (or an empty one) is ever removed.
check_ours() {
  if [ -n "$(ls -A "$dir")" ] && [ ! -f "$dir/$MARKER" ]; then
    log "$dir is not empty and was not made by this script; leaving it alone"
    exit 1
  fi
}

start() {
  check_ours
  # A server left over from an interrupted run in the same directory.
  stop_server
  remove_dir
  mkdir -p "$dir/data" "$dir/tmp"
  touch "$dir/$MARKER"

  local socket user_option=()
  socket=$(socket_path)
  # mariadbd refuses to run as root unless told to.
  [ "$(id -u)" -ne 0 ] || user_option=(--user="$(id -un)")

  if ! mariadb-install-db --no-defaults --datadir="$dir/data" "${user_option[@]}" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$dir/install.log" 2>&1; then
    log "mariadb-install-db failed:"
    cat "$dir/install.log" >&2
    exit 1
  fi

  cat >"$dir/client.cnf" <<EOF
[client]
socket=$socket
user=root
default-character-set=latin1

[mariadb-client]
database=$DATABASE
EOF

  # latin1 maps every byte to a character, so texts of any bytes load and
  # read back unchanged; the sql_mode is left at the server's default.
  # All descriptors go to files: ctest waits for the output pipes of what
  # a test leaves behind, and the server outlives this script.
  mariadbd --no-defaults --datadir="$dir/data" --socket="$socket" --pid-file="$dir/mariadbd.pid" \
    --tmpdir="$dir/tmp" --log-error="$dir/mariadbd.err" --skip-networking --local-infile=1 \
    --character-set-server=latin1 --collation-server=latin1_swedish_ci \
    --innodb-buffer-pool-size=64M --skip-log-bin "${user_option[@]}" \
    </dev/null >>"$dir/mariadbd.out" 2>&1 &
  local started=$!
  # The server writes the same pid once it is up; written now, a start cut
  # short (a timeout, say) still leaves a server that stop can find.
  echo "$started" >"$dir/mariadbd.pid"

  for _ in $(seq 1 600); do
    if mariadb-admin --defaults-file="$dir/client.cnf" --connect-timeout=2 ping >/dev/null 2>&1; then
      mariadb --defaults-file="$dir/client.cnf" --database=mysql \
        -e "CREATE DATABASE IF NOT EXISTS \`$DATABASE\`"
      log "server $(server_pid || echo "$started") ready on $socket"
      return 0
    fi
    if ! kill -0 "$started" 2>/dev/null; then
      log "mariadbd exited during start-up:"
      tail -n 30 "$dir/mariadbd.err" >&2 || true
      exit 1
    fi
    sleep 0.1
  done
  log "mariadbd did not answer within 60 seconds:"
  tail -n 30 "$dir/mariadbd.err" >&2 || true
  kill -TERM "$started" 2>/dev/null || true
  exit 1
}

stop() {
  check_ours
  stop_server
  remove_dir
}

"$action"
