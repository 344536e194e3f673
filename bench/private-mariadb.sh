# shellcheck shell=bash
# A private MariaDB server for the loading benchmarks; sourced by
# bench/load.sh and bench/parallel.sh, not run by itself.
#
#   db_start DIR   initialise a data directory in DIR (which must be new or
#                  empty), start a server on a socket of its own and on a
#                  free loopback TCP port (127.0.0.1 only), create the
#                  database DB_NAME and a user DB_TCP_USER@127.0.0.1 for TCP
#                  clients
#   db_stop        shut it down and remove DIR (the caller's EXIT trap)
#
# After db_start: DB_CLIENT_CNF is the option file for `mariadb
# --defaults-file=...` (socket, root user, DB_NAME), DB_SOCKET the socket,
# DB_PORT the TCP port, DB_PID the server's pid.
#
# Unlike the test servers (scripts/mariadb-harness.sh), which turn the
# network off and shrink the buffer pool, this server keeps MariaDB's
# compiled-in defaults for everything that decides loading speed: the
# buffer pool (128 MiB), the redo log, the flush method, and above all
# durability (innodb_flush_log_at_trx_commit=1, a log flush to disk at every
# commit), which is stated on the command line so that it is never lowered
# by accident. No option file is read. Binary logging stays off (MariaDB's
# default), and the character set is utf8mb4, as Debian's server package
# configures it.

# The scripts that source this one read these.
# shellcheck disable=SC2034
DB_NAME=${DB_NAME:-bench}
DB_TCP_USER=${DB_TCP_USER:-bench}
DB_DIR=
DB_PID=
DB_PORT=
DB_SOCKET=
DB_CLIENT_CNF=

# The server directory's layout, its start and stop are the test harness's
# (scripts/harness-lib.sh); only the options given to mariadbd differ.
HARNESS_NAME=private-mariadb
# shellcheck source=scripts/harness-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/harness-lib.sh"

db_start() {
    DB_DIR=$1
    mkdir -p "$DB_DIR"
    if [[ -n $(ls -A "$DB_DIR") ]]; then
        log "$DB_DIR is not empty; give a new or empty directory"
        return 1
    fi
    DB_DIR=$(cd "$DB_DIR" && pwd)
    prepare_server "$DB_DIR" || return 1
    # The client's own character set stays the compiled-in one.
    write_client_options "$DB_DIR" "$DB_NAME" ""
    DB_CLIENT_CNF=$DB_DIR/client.cnf
    DB_SOCKET=$(socket_path "$DB_DIR")

    local attempt
    for attempt in 1 2 3 4 5; do
        DB_PORT=$(free_ports 1)
        run_server "$DB_DIR" --bind-address=127.0.0.1 --port="$DB_PORT" --skip-name-resolve \
            --local-infile=1 --skip-log-bin \
            --innodb-flush-log-at-trx-commit=1 \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
        DB_PID=$(cat "$DB_DIR/mariadbd.pid")
        if wait_for_server "$DB_DIR" 60; then
            mariadb --defaults-file="$DB_CLIENT_CNF" --database=mysql -e "
                CREATE DATABASE \`$DB_NAME\`;
                CREATE USER '$DB_TCP_USER'@'127.0.0.1';
                GRANT ALL ON \`$DB_NAME\`.* TO '$DB_TCP_USER'@'127.0.0.1';" || return 1
            return 0
        fi
        kill -0 "$DB_PID" 2> /dev/null && return 1
        DB_PID=
        # Most likely the port was taken in the meantime: try another.
        grep -q 'Address already in use' "$DB_DIR/mariadbd.err" 2> /dev/null || return 1
        log "port $DB_PORT was taken; trying another (attempt $attempt)"
    done
    return 1
}

db_stop() {
    [[ -n $DB_DIR ]] || return 0
    stop_server "$DB_DIR" || true
    remove_dir "$DB_DIR"
    DB_DIR=
}

# Runs SQL given as arguments (joined) through the socket client; the
# output is tab-separated without column names.
db_sql() {
    mariadb --defaults-file="$DB_CLIENT_CNF" --batch --skip-column-names "$DB_NAME" -e "$*"
}

# Waits, up to $1 seconds, until InnoDB has written its dirty pages and
# purged old row versions, so that one measured load does not pay for the
# background work left by the one before it.
db_settle() {
    local limit=${1:-60} i dirty history
    local saved
    saved=$(db_sql "SELECT @@GLOBAL.innodb_max_dirty_pages_pct")
    db_sql "SET GLOBAL innodb_max_dirty_pages_pct = 0"
    for ((i = 0; i < limit * 10; i++)); do
        dirty=$(db_sql "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS
                        WHERE VARIABLE_NAME = 'INNODB_BUFFER_POOL_PAGES_DIRTY'")
        history=$(db_sql "SELECT COUNT FROM information_schema.INNODB_METRICS
                          WHERE NAME = 'trx_rseg_history_len'")
        [[ $dirty -eq 0 && ${history:-0} -eq 0 ]] && break
        sleep 0.1
    done
    db_sql "SET GLOBAL innodb_max_dirty_pages_pct = $saved"
}
