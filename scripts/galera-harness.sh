#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster on loopback for the cluster
# tests.
#
#   galera-harness.sh start DIR   start node 1 as a new cluster, join nodes 2
#                                 and 3 to it by rsync state transfer, wait
#                                 until all three are synced and create the
#                                 test database
#   galera-harness.sh stop DIR    shut every node down by its pid and remove DIR
#
# Each node is a server directory DIR/node1..3 (layout in harness-lib.sh)
# with ports of its own, picked free on 127.0.0.1 at start and written to
# DIR/nodeN/ports: the SQL port, the group communication port, the
# incremental state transfer port and the state transfer receive port.
# Nothing listens on another address. Use a node as
# `mariadb --defaults-file=DIR/nodeN/client.cnf`.
#
# Where Galera cannot run (no provider library, a server built without it,
# no rsync), start writes the reason to DIR/unavailable and succeeds, and
# the tests skip with that reason.
set -euo pipefail

readonly DATABASE=varlo
readonly MARKER=.varlo-galera-harness
readonly NODES=(1 2 3)
readonly NODE_SECONDS=120
HARNESS_NAME=galera-harness
# shellcheck source=scripts/harness-lib.sh
source "$(dirname "$0")/harness-lib.sh"

# Where the node directories are: DIR, or a directory of their own when
# DIR lies where the state transfer cannot reach it (see start).
nodes_base() {
  if [ -f "$dir/nodes-path" ]; then cat "$dir/nodes-path"; else echo "$dir"; fi
}

node_dir() { echo "$(nodes_base)/node$1"; }

PROVIDER=
for library in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so; do
  [ -f "$library" ] && { PROVIDER=$library; break; }
done

# The reason Galera cannot run here, or nothing.
unavailable_reason() {
  if [ -z "$PROVIDER" ]; then
    echo "no Galera provider library (Debian package galera-4)"
  elif ! mariadbd --no-defaults --verbose --help 2>/dev/null | grep -q '^wsrep-provider '; then
    echo "mariadbd has no wsrep support"
  elif ! command -v rsync >/dev/null; then
    echo "no rsync for state transfer (Debian package rsync)"
  elif ! command -v ss >/dev/null && ! command -v lsof >/dev/null; then
    echo "neither ss nor lsof, which the rsync state transfer needs (Debian package iproute2)"
  fi
}

# Node N's status variable NAME, or nothing when it does not answer.
node_status() {
  mariadb --defaults-file="$(node_dir "$1")/client.cnf" --database=mysql --connect-timeout=2 --batch --skip-column-names \
    -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

# Waits until node N is synced with a cluster of SIZE nodes; on failure
# shows the end of its log and the state transfer's errors on every node.
wait_for_synced() {
  local node=$1 size=$2 server what
  server=$(node_dir "$node")
  what="did not join a cluster of $size within $NODE_SECONDS seconds"
  for _ in $(seq 1 $((NODE_SECONDS * 5))); do
    if [ "$(node_status "$node" wsrep_ready)" = ON ] &&
      [ "$(node_status "$node" wsrep_local_state_comment)" = Synced ] &&
      [ "$(node_status "$node" wsrep_cluster_size)" -ge "$size" ] 2>/dev/null; then
      return 0
    fi
    if ! kill -0 "$(cat "$server/mariadbd.pid")" 2>/dev/null; then
      what="exited before it joined a cluster of $size"
      break
    fi
    sleep 0.2
  done
  log "node $node $what:"
  tail -n 20 "$server/mariadbd.err" >&2 || true
  grep -h -e 'WSREP_SST: \[ERROR\]' -e '^rsync' "$dir"/node*/mariadbd.err >&2 || true
  return 1
}

start_node() {
  local node=$1 server ports gcomm others=() n
  server=$(node_dir "$node")
  read -r -a ports <"$server/ports"
  for n in "${NODES[@]}"; do
    read -r -a others <"$(node_dir "$n")/ports"
    gcomm+="${gcomm:+,}127.0.0.1:${others[1]}"
  done
  local bootstrap=()
  [ "$node" -ne 1 ] || bootstrap=(--wsrep-new-cluster)
  start_server "$server" --port="${ports[0]}" --bind-address=127.0.0.1 --skip-log-bin \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 --innodb-log-file-size=16M \
    --wsrep-on=ON --wsrep-provider="$PROVIDER" --wsrep-cluster-name="varlo-$(basename "$dir")" \
    --wsrep-cluster-address="gcomm://$gcomm" --wsrep-node-name="node$node" \
    --wsrep-node-address="127.0.0.1:${ports[1]}" --wsrep-node-incoming-address="127.0.0.1:${ports[0]}" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${ports[1]};ist.recv_addr=127.0.0.1:${ports[2]};gcache.size=32M" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:${ports[3]}" \
    "${bootstrap[@]}"
}

stop_all() {
  local status=0 node
  # The last node to join leaves first, so the bootstrap node sees the rest go.
  for node in 3 2 1; do
    [ -d "$(node_dir "$node")" ] || continue
    stop_server "$(node_dir "$node")" || status=1
  done
  return "$status"
}

start() {
  check_ours "$dir" "$MARKER"
  # A cluster left over from an interrupted run in the same directory.
  stop_all
  remove_all
  mkdir -p "$dir"
  touch "$dir/$MARKER"

  local reason
  reason=$(unavailable_reason)
  if [ -n "$reason" ]; then
    echo "$reason" >"$dir/unavailable"
    log "Galera cannot run here: $reason; the cluster tests will skip"
    return 0
  fi

  # Run as root, the rsync daemon of the state transfer writes as
  # "nobody", which must reach the joiners' data directories: where it
  # cannot reach DIR (a build under /root, say), the nodes live in a
  # directory of their own under TMPDIR, each linked from DIR/nodeN.
  local base=$dir
  if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -x "$dir"; then
    base=$(mktemp -d "${TMPDIR:-/tmp}/varlo-galera.XXXXXX")
    chmod 755 "$base"
    touch "$base/$MARKER"
    echo "$base" >"$dir/nodes-path"
  fi

  local ports node server
  read -r -a ports <<<"$(free_ports $((4 * ${#NODES[@]})))"
  for node in "${NODES[@]}"; do
    server=$(node_dir "$node")
    mkdir -p "$server"
    [ "$base" = "$dir" ] || ln -s "$server" "$dir/node$node"
    echo "${ports[@]:$(((node - 1) * 4)):4}" >"$server/ports"
    write_client_options "$server" "$DATABASE"
  done
  # Any failure from here on stops the nodes already started.
  trap 'stop_all; log "start failed; logs are in $dir/node*/mariadbd.err"' EXIT

  prepare_server "$(node_dir 1)"
  for node in "${NODES[@]}"; do
    server=$(node_dir "$node")
    if [ "$node" -ne 1 ]; then
      prepare_server "$server" empty
      [ "$(id -u)" -ne 0 ] || chown nobody "$server/data"
    fi
    start_node "$node"
    wait_for_synced "$node" "$node"
  done
  for node in "${NODES[@]}"; do
    wait_for_synced "$node" "${#NODES[@]}"
  done
  mariadb --defaults-file="$(node_dir 1)/client.cnf" --database=mysql \
    -e "CREATE DATABASE IF NOT EXISTS \`$DATABASE\`"
  trap - EXIT
  log "cluster of ${#NODES[@]} ready: node 1 on $(socket_path "$(node_dir 1)")"
}

# Removes DIR and the node directories, wherever they are.
remove_all() {
  local base
  base=$(nodes_base)
  if [ "$base" != "$dir" ] && [ -f "$base/$MARKER" ]; then
    remove_dir "$base"
  fi
  remove_dir "$dir"
}

stop() {
  check_ours "$dir" "$MARKER"
  stop_all
  remove_all
}

harness_main "$@"
