# shellcheck shell=bash
# Shell functions the private servers share (sourced by mariadb-harness.sh,
# galera-harness.sh and bench/private-mariadb.sh; not run on its own).
#
# A server directory SERVER holds everything one mariadbd uses:
#   SERVER/data         its data directory
#   SERVER/tmp          its temporary directory
#   SERVER/mariadbd.pid its pid, written as soon as it is started
#   SERVER/mariadbd.err its error log (mariadbd.out: what it printed)
#   SERVER/socket-path  where its socket is
#   SERVER/client.cnf   the client options that reach it
# Servers and clients read no option file but the ones written here, so a
# system server (one that apt may have started, say) is never touched.

# The caller sets HARNESS_NAME, the prefix of its messages.
log() { echo "${HARNESS_NAME:-harness}: $*" >&2; }

# mariadbd refuses to run as root unless told to.
HARNESS_USER_OPTION=()
[ "$(id -u)" -ne 0 ] || HARNESS_USER_OPTION=(--user="$(id -un)")

# The pid of the server started in SERVER, when it is still running. The
# pid file alone is not trusted: the process must run with that data
# directory.
server_pid() {
  local server=$1 pid
  [ -f "$server/mariadbd.pid" ] || return 1
  pid=$(cat "$server/mariadbd.pid" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "--datadir=$server/data" || return 1
  echo "$pid"
}

# A Unix socket path holds at most 107 bytes; a deep build directory can go
# past that, so the socket then lives in a short directory of its own.
socket_path() {
  local server=$1
  if [ -f "$server/socket-path" ]; then
    cat "$server/socket-path"
    return
  fi
  local socket="$server/mariadbd.sock"
  if [ ${#socket} -gt 100 ]; then
    socket="$(mktemp -d "${TMPDIR:-/tmp}/varlo-db.XXXXXX")/mariadbd.sock"
  fi
  echo "$socket" >"$server/socket-path"
  echo "$socket"
}

# Waits up to TENTHS tenths of a second for PID to end.
wait_for_exit() {
  local pid=$1 tenths=$2
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Shuts the server of SERVER down: a clean shutdown, then TERM, then KILL.
stop_server() {
  local server=$1 pid
  pid=$(server_pid "$server") || return 0
  if [ -f "$server/client.cnf" ]; then
    timeout 60 mariadb-admin --defaults-file="$server/client.cnf" shutdown >/dev/null 2>&1 || true
  fi
  wait_for_exit "$pid" 300 && return 0
  log "server $pid did not shut down; killing it"
  kill -TERM "$pid" 2>/dev/null || true
  wait_for_exit "$pid" 100 && return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait_for_exit "$pid" 50 && return 0
  log "server $pid is still running"
  return 1
}

# Removes DIR and the short socket directories of the servers in it.
remove_dir() {
  local dir=$1 socket_file socket_dir
  while IFS= read -r socket_file; do
    socket_dir=$(dirname "$(cat "$socket_file")")
    case "$socket_dir" in
      "$dir" | "$dir"/*) ;;
      *) rm -rf -- "$socket_dir" ;;
    esac
  done < <(find "$dir" -maxdepth 2 -name socket-path 2>/dev/null)
  rm -rf -- "$dir"
}

# Only a directory the harness made (it holds MARKER) or an empty one is
# ever removed.
check_ours() {
  local dir=$1 marker=$2
  if [ -n "$(ls -A "$dir")" ] && [ ! -f "$dir/$marker" ]; then
    log "$dir is not empty and was not made by this script; leaving it alone"
    exit 1
  fi
}

# Makes the directories of SERVER and, unless "empty" is given, a fresh
# system database in its data directory.
prepare_server() {
  local server=$1 contents=${2:-installed}
  mkdir -p "$server/data" "$server/tmp"
  [ "$contents" = empty ] && return 0
  # The bootstrap's temporary tables go to the server's own directory: in a
  # shared /tmp, a bootstrap running beside another (the single server's
  # and the cluster's start together) lost one and failed.
  if ! mariadb-install-db --no-defaults --datadir="$server/data" --tmpdir="$server/tmp" "${HARNESS_USER_OPTION[@]}" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$server/install.log" 2>&1; then
    log "mariadb-install-db failed:"
    cat "$server/install.log" >&2
    return 1
  fi
}

# Makes SERVER/tls: an authority (ca.pem) and the server's certificate
# (server.pem, server.key) it signs, naming localhost and 127.0.0.1, so that
# clients can ask for TLS and verify the server as they would a real one.
make_certificates() {
  local tls=$1/tls
  mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=varlofeed test authority" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" >"$tls/openssl.log" 2>&1 &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
      -keyout "$tls/server.key" -out "$tls/server.csr" >>"$tls/openssl.log" 2>&1 &&
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$tls/names.cnf" &&
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
      -days 3650 -extfile "$tls/names.cnf" -out "$tls/server.pem" >>"$tls/openssl.log" 2>&1 || {
    log "making the test certificates failed:"
    cat "$tls/openssl.log" >&2
    return 1
  }
}

# Writes SERVER/client.cnf: root over the server's socket, the character
# set CHARSET (latin1 unless given; none when empty), and DATABASE as the
# mariadb client's database.
write_client_options() {
  local server=$1 database=$2 charset=${3-latin1}
  {
    echo "[client]"
    echo "socket=$(socket_path "$server")"
    echo "user=root"
    [ -z "$charset" ] || echo "default-character-set=$charset"
    echo
    echo "[mariadb-client]"
    echo "database=$database"
  } >"$server/client.cnf"
}

# Starts mariadbd on SERVER with the options of its layout and the caller's
# OPTIONS, and no option file; returns at once, its pid in
# SERVER/mariadbd.pid. All descriptors go to files: ctest waits for the
# output pipes of what a test leaves behind, and the server outlives the
# harness.
run_server() {
  local server=$1
  shift
  mariadbd --no-defaults --datadir="$server/data" --socket="$(socket_path "$server")" \
    --pid-file="$server/mariadbd.pid" --tmpdir="$server/tmp" --log-error="$server/mariadbd.err" \
    "${HARNESS_USER_OPTION[@]}" "$@" </dev/null >>"$server/mariadbd.out" 2>&1 &
  # The server writes the same pid once it is up; written now, a start cut
  # short (a timeout, say) still leaves a server that stop can find.
  echo "$!" >"$server/mariadbd.pid"
}

# run_server with the options every test server shares, then OPTIONS.
start_server() {
  local server=$1
  shift
  # latin1 maps every byte to a character, so texts of any bytes load and
  # read back unchanged; the sql_mode is left at the server's default.
  run_server "$server" --local-infile=1 --character-set-server=latin1 --collation-server=latin1_swedish_ci \
    --innodb-buffer-pool-size=64M "$@"
}

# COUNT distinct TCP ports that nothing on this machine uses at the moment of
# asking, below the range the kernel hands out to outgoing connections.
# Another program may still take one before the server binds it.
free_ports() {
  local count=$1 used port picked=()
  used=" $(ss -Htan 2>/dev/null | awk '{ n = split($4, a, ":"); print a[n] }' | sort -u | tr '\n' ' ') "
  while [ ${#picked[@]} -lt "$count" ]; do
    port=$((20000 + RANDOM % 12000))
    [[ "$used" == *" $port "* ]] && continue
    used+="$port "
    picked+=("$port")
  done
  echo "${picked[@]}"
}

# Waits up to SECONDS for the server of SERVER to answer; on failure shows
# the end of its log.
wait_for_server() {
  local server=$1 seconds=$2 pid
  pid=$(cat "$server/mariadbd.pid")
  for _ in $(seq 1 $((seconds * 10))); do
    if mariadb-admin --defaults-file="$server/client.cnf" --connect-timeout=2 ping >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      log "mariadbd ($server) exited during start-up:"
      tail -n 30 "$server/mariadbd.err" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  log "mariadbd ($server) did not answer within $seconds seconds:"
  tail -n 30 "$server/mariadbd.err" >&2 || true
  return 1
}

# The harness's command line, `start|stop DIR`: sets dir to DIR's absolute
# path and runs the caller's start or stop function. A stop of a directory
# that is not there does nothing.
harness_main() {
  if [ $# -ne 2 ] || [ -z "$2" ] || { [ "$1" != start ] && [ "$1" != stop ]; }; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
  fi
  if [ "$1" = start ]; then
    mkdir -p "$2"
  elif [ ! -d "$2" ]; then
    exit 0
  fi
  dir=$(cd "$2" && pwd)
  "$1"
}
