#!/usr/bin/env bash
# A private MariaDB server for the database tests.
#
#   mariadb-harness.sh start DIR   initialise a throwaway data directory in DIR,
#                                  start a server on a socket of its own (no
#                                  networking) and create the test database
#   mariadb-harness.sh stop DIR    shut that server down and remove DIR
#
# Everything the server uses lives under DIR: data, socket, pid file, log
# (the layout is in harness-lib.sh). The server keeps its compiled-in
# defaults, the strict sql_mode included.
#
# DIR/client.cnf holds the client options (socket, user, character set,
# database); use it as `mariadb --defaults-file=DIR/client.cnf`.
set -euo pipefail

readonly DATABASE=varlo
readonly MARKER=.varlo-mariadb-harness
HARNESS_NAME=mariadb-harness
# shellcheck source=scripts/harness-lib.sh
source "$(dirname "$0")/harness-lib.sh"

start() {
  check_ours "$dir" "$MARKER"
  # A server left over from an interrupted run in the same directory.
  stop_server "$dir"
  remove_dir "$dir"
  mkdir -p "$dir"
  touch "$dir/$MARKER"
  prepare_server "$dir" || exit 1
  write_client_options "$dir" "$DATABASE"
  make_certificates "$dir" || exit 1
  # It offers TLS, as today's servers do out of the box; DIR/tls/ca.pem
  # verifies it.
  start_server "$dir" --skip-networking --skip-log-bin \
    --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server.pem" --ssl-key="$dir/tls/server.key"
  if ! wait_for_server "$dir" 60; then
    kill -TERM "$(cat "$dir/mariadbd.pid")" 2>/dev/null || true
    exit 1
  fi
  mariadb --defaults-file="$dir/client.cnf" --database=mysql -e "CREATE DATABASE IF NOT EXISTS \`$DATABASE\`"
  log "server $(server_pid "$dir" || cat "$dir/mariadbd.pid") ready on $(socket_path "$dir")"
}

stop() {
  check_ours "$dir" "$MARKER"
  stop_server "$dir"
  remove_dir "$dir"
}

harness_main "$@"
