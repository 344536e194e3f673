# A private MariaDB server for the loading benchmarks; sourced by
# bench/load.sh and bench/insert-forms.sh, not run by itself.
#
#   db_start DIR   initialise a data directory in DIR (which must be new or
#                  empty), start a server on a socket in DIR and on a free
#                  loopback TCP port (127.0.0.1 only), create the database
#                  DB_NAME and a user DB_TCP_USER@127.0.0.1 for TCP clients
#   db_stop        shut it down and remove DIR (the caller's EXIT trap)
#
# After db_start: DB_CLIENT_CNF is the option file for `mariadb
# --defaults-file=...` (socket, root user), DB_PORT the TCP port.
#
# Unlike the test harness (scripts/mariadb-harness.sh), which turns the
# network off and shrinks the buffer pool, this server keeps MariaDB's
# compiled-in defaults for everything that decides loading speed: the
# buffer pool (128 MiB), the redo log, the flush method, and above all
# durability (innodb_flush_log_at_trx_commit=1, a log flush to disk at every
# commit), which is stated on the command line so that it is never lowered
# by accident. No option file is read. Binary logging stays off (MariaDB's
# default), and the character set is utf8mb4, as Debian's server package
# configures it.

DB_NAME=${DB_NAME:-bench}
DB_TCP_USER=${DB_TCP_USER:-bench}
DB_DIR=
DB_PID=
DB_PORT=
DB_CLIENT_CNF=

_db_note() { printf '%s\n' "$*" >&2; }

# A TCP port nobody listens on at the moment of asking. Another program
# could take it before the server does; db_start then tries again.
_db_free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

db_start() {
    DB_DIR=$1
    mkdir -p "$DB_DIR"
    if [[ -n $(ls -A "$DB_DIR") ]]; then
        _db_note "private-mariadb: $DB_DIR is not empty; give a new or empty directory"
        return 1
    fi
    DB_DIR=$(cd "$DB_DIR" && pwd)
    mkdir -p "$DB_DIR/data" "$DB_DIR/tmp"
    local socket=$DB_DIR/mariadbd.sock user_option=()
    if ((${#socket} > 100)); then
        _db_note "private-mariadb: the socket path $socket is too long for a Unix socket; use a shorter directory"
        return 1
    fi
    # mariadbd refuses to run as root unless told to.
    [[ $(id -u) -ne 0 ]] || user_option=(--user="$(id -un)")

    if ! mariadb-install-db --no-defaults --datadir="$DB_DIR/data" "${user_option[@]}" \
        --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
        > "$DB_DIR/install.log" 2>&1; then
        _db_note "private-mariadb: mariadb-install-db failed:"
        cat "$DB_DIR/install.log" >&2
        return 1
    fi

    DB_CLIENT_CNF=$DB_DIR/client.cnf
    cat > "$DB_CLIENT_CNF" <<EOF
[client]
socket=$socket
user=root
EOF

    local attempt
    for attempt in 1 2 3 4 5; do
        DB_PORT=$(_db_free_port)
        mariadbd --no-defaults --datadir="$DB_DIR/data" --socket="$socket" \
            --pid-file="$DB_DIR/mariadbd.pid" --tmpdir="$DB_DIR/tmp" \
            --log-error="$DB_DIR/mariadbd.err" \
            --bind-address=127.0.0.1 --port="$DB_PORT" --skip-name-resolve \
            --local-infile=1 --skip-log-bin \
            --innodb-flush-log-at-trx-commit=1 \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
            "${user_option[@]}" < /dev/null >> "$DB_DIR/mariadbd.out" 2>&1 &
        DB_PID=$!
        local i
        for ((i = 0; i < 600; i++)); do
            if mariadb-admin --defaults-file="$DB_CLIENT_CNF" --connect-timeout=2 ping > /dev/null 2>&1; then
                mariadb --defaults-file="$DB_CLIENT_CNF" -e "
                    CREATE DATABASE \`$DB_NAME\`;
                    CREATE USER '$DB_TCP_USER'@'127.0.0.1';
                    GRANT ALL ON \`$DB_NAME\`.* TO '$DB_TCP_USER'@'127.0.0.1';" || return 1
                return 0
            fi
            kill -0 "$DB_PID" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$DB_PID" 2> /dev/null; then
            _db_note "private-mariadb: the server did not answer within 60 seconds:"
            tail -n 20 "$DB_DIR/mariadbd.err" >&2 || true
            return 1
        fi
        # Most likely the port was taken in the meantime: try another.
        if ! grep -q 'Address already in use' "$DB_DIR/mariadbd.err" 2> /dev/null; then
            _db_note "private-mariadb: mariadbd exited during start-up:"
            tail -n 20 "$DB_DIR/mariadbd.err" >&2 || true
            DB_PID=
            return 1
        fi
        _db_note "private-mariadb: port $DB_PORT was taken; trying another (attempt $attempt)"
        DB_PID=
    done
    return 1
}

db_stop() {
    [[ -n $DB_DIR ]] || return 0
    if [[ -n $DB_PID ]] && kill -0 "$DB_PID" 2> /dev/null; then
        timeout 60 mariadb-admin --defaults-file="$DB_CLIENT_CNF" shutdown > /dev/null 2>&1 || true
        local i
        for ((i = 0; i < 300; i++)); do
            kill -0 "$DB_PID" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$DB_PID" 2> /dev/null; then
            _db_note "private-mariadb: server $DB_PID did not shut down; killing it"
            kill -KILL "$DB_PID" 2> /dev/null || true
            sleep 0.5
        fi
    fi
    rm -rf -- "$DB_DIR"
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
