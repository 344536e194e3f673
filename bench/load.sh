#!/usr/bin/env bash
# Loading benchmark: a shapefile set to a loaded, spatially indexed table in
# a private MariaDB server with the server's default durability, by these
# routes (see bench/README.md):
#
#   default    varlofeed SET | mariadb DB
#   modern     varlofeed --modern SET | mariadb DB (geometries as exact WKB)
#   modernwkt  varlofeed --modern --wkt SET | mariadb DB (as exact text)
#   direct     varlofeed --modern --database=DB SET: no client, the rows
#              sent as bound values by the route the server allows
#              (direct-bulk, direct-infile and direct-inserts force one of
#              the three routes; direct-jobs2 loads over two connections)
#   wkbload    the reference: the server's own bulk path with exact data;
#              varlofeed --modern -n SET | mariadb DB, then LOAD DATA LOCAL
#              INFILE of the lines of varlofeed --modern -i SET (made before
#              the clock starts), the geometry decoded by
#              ST_GeomFromWKB(UNHEX(@g))
#   loaddata   varlofeed -G -n SET | mariadb DB; varlofeed -i -G -o FILE SET;
#              LOAD DATA LOCAL INFILE, then the geometry made in the server
#              from the text column and the spatial index added
#   ogr2ogr    ogr2ogr -f MySQL over a loopback TCP port of the same server
#
# and, on request, forms of a multi-row INSERT load for choosing one:
#
#   multiN-create  the default output rewritten into INSERTs of N rows each,
#                  all inside one START TRANSACTION ... COMMIT, the spatial
#                  index declared in CREATE TABLE
#   multiN-alter   the same with the spatial index left out of CREATE TABLE
#                  and added by ALTER TABLE ... ADD SPATIAL INDEX after COMMIT
#
# (the SQL text is made before the clock starts: these time the server's
# side of the load, client included).
#
#   bench/load.sh                 50,000 points, 10,000 polygons, 15,000 lines
#   SCALE=0.1 bench/load.sh       a quick run
#
# Environment:
#   SCALE        factor on those record counts (default 1)
#   ROUNDS       timed rounds (default 1); each runs every route once on
#                every set, routes in a rotating order; the table gives
#                medians
#   BENCH_DATA   where the sets live (default bench/data/load-$SCALE,
#                ignored by git); made there when missing or stale
#   VARLOFEED    the binary (default build/release/varlofeed)
#   SETS         sets to run (default "points polygons polylines")
#   ROUTES       routes to run (default "default modern modernwkt wkbload
#                loaddata ogr2ogr"); the --modern ones are skipped with a
#                note when the binary lacks --modern;
#                e.g. ROUTES='loaddata multi1000-create multi1000-alter'
#                compares the two places of the spatial index
#   BENCH_DB_DIR a new or empty directory for the server's data directory
#                and socket (default: a fresh directory under $TMPDIR or
#                /tmp); it must be on a real disk, or commits cost nothing
#
# Each route's bytes per row are what the server received from its clients
# during the run (its Bytes_received status), divided by the records.
#
# The report, a Markdown table per set, goes to standard output; progress
# goes to standard error. The server is shut down and its directory removed
# at the end.

set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

SCALE=${SCALE:-1}
ROUNDS=${ROUNDS:-1}
DATA=${BENCH_DATA:-$here/data/load-$SCALE}
VARLOFEED=${VARLOFEED:-$root/build/release/varlofeed}
SETS=${SETS:-points polygons polylines}
readonly DEFAULT_ROUTES="default modern modernwkt direct wkbload loaddata ogr2ogr"
ROUTES=${ROUTES:-$DEFAULT_ROUTES}
readonly BASE_COUNTS="points=50000 polygons=10000 polylines=15000"

export GDAL_NUM_THREADS=1 OMP_NUM_THREADS=1

bench_name=load.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"

check_rounds
[[ $SCALE =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)$ ]] && awk -v s="$SCALE" 'BEGIN { exit !(s > 0) }' ||
    die "SCALE must be a positive number, not '$SCALE'"


for cmd in mariadbd mariadb-install-db mariadb mariadb-admin ogr2ogr python3; do
    command -v "$cmd" > /dev/null || die "$cmd not found (Debian packages mariadb-server, mariadb-client, gdal-bin, python3)"
done
[[ -x $VARLOFEED ]] || die "no executable at $(show_path "$VARLOFEED"): build it with \`cmake --build build/release\`, or point VARLOFEED at it"

# --- sets --------------------------------------------------------------------

count_args=()
for pair in $BASE_COUNTS; do
    count_args+=("--${pair%%=*}" "$(awk -v n="${pair#*=}" -v s="$SCALE" \
        'BEGIN { c = int(n * s + 0.5); print (c < 1 ? 1 : c) }')")
done
python3 "$here/generate.py" --out "$DATA" "${count_args[@]}" --if-stale >&2
read_manifest

# --- routes ------------------------------------------------------------------

active=()
skipped_note=
for route in $ROUTES; do
    case $route in
        modern | modernwkt | wkbload)
            # A binary without an option refuses it, --help included.
            options=(--modern)
            [[ $route == modernwkt ]] && options+=(--wkt)
            if "$VARLOFEED" "${options[@]}" --help > /dev/null 2>&1; then
                active+=("$route")
            else
                skipped_note+="${skipped_note:+ }The $route route was skipped: $(show_path "$VARLOFEED") has no ${options[*]} option."
                note "load.sh: $route skipped: no ${options[*]} option"
            fi ;;
        direct | direct-bulk | direct-infile | direct-inserts | direct-jobs2)
            if "$VARLOFEED" --modern --database=x --help > /dev/null 2>&1; then
                active+=("$route")
            else
                skipped_note+="${skipped_note:+ }The $route route was skipped: $(show_path "$VARLOFEED") has no --database option."
                note "load.sh: $route skipped: no --database option"
            fi ;;
        default | loaddata | ogr2ogr) active+=("$route") ;;
        multi[1-9]*-create | multi[1-9]*-alter)
            [[ $route =~ ^multi[1-9][0-9]*-(create|alter)$ ]] || die "unknown route '$route'"
            active+=("$route") ;;
        *) die "unknown route '$route' (known: $DEFAULT_ROUTES direct-bulk direct-infile direct-inserts direct-jobs2 multiN-create multiN-alter)" ;;
    esac
done
[[ ${#active[@]} -gt 0 ]] || die "no route to run"

# --- server ------------------------------------------------------------------

source "$here/private-mariadb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/varlo-load.XXXXXX")
cleanup() {
    db_stop
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

db_dir=${BENCH_DB_DIR:-$work/db}
note "load.sh: starting a private MariaDB server in $db_dir"
db_start "$db_dir" || die "the server did not start"
note "load.sh: server $DB_PID on $DB_SOCKET and 127.0.0.1:$DB_PORT"
durability=$(db_sql "SELECT @@innodb_flush_log_at_trx_commit")
[[ $durability == 1 ]] || die "innodb_flush_log_at_trx_commit is $durability, not 1"
db_fs=$(df --output=fstype "$DB_DIR/data" | tail -n 1)
[[ $db_fs != tmpfs ]] || note "load.sh: warning: the data directory is on tmpfs, where commits cost nothing"

client=(mariadb --defaults-file="$DB_CLIENT_CNF")

# The options of a direct route: the server's option file and database,
# then the route's own.
direct_options() {
    local options=(--modern --defaults-file="$DB_CLIENT_CNF" --database="$DB_NAME")
    case $1 in
        direct-bulk) options+=(--load-route=bulk) ;;
        direct-infile) options+=(--load-route=local-infile) ;;
        direct-inserts) options+=(--load-route=inserts) ;;
        direct-jobs2) options+=(--jobs=2) ;;
    esac
    echo "${options[*]}"
}

# Fills `cmd_text` with the route's commands as the report shows them (one
# per line; DB stands for the database, PORT for the server's TCP port).
# The set names need no backquotes, which would not survive the shell's
# double quotes.
shown_commands() {
    local route=$1 set=$2 bin base
    bin=$(show_path "$VARLOFEED")
    base=$(show_path "$DATA/$set")
    case $route in
        default) cmd_text="$bin $base | mariadb DB" ;;
        modern) cmd_text="$bin --modern $base | mariadb DB" ;;
        modernwkt) cmd_text="$bin --modern --wkt $base | mariadb DB" ;;
        direct*) cmd_text="$bin $(direct_options "$route" | sed "s|--defaults-file=[^ ]*|--defaults-file=CLIENT.cnf|; s|--database=[^ ]*|--database=DB|") $base" ;;
        wkbload) cmd_text="$bin --modern -i $base > $set.wkb.txt    # before the clock starts
$bin --modern -n $base | mariadb DB
mariadb --local-infile=1 DB -e \"$(wkbload_sql "$set" "$set.wkb.txt" | tr -d '`' | tr '\n' ' ' | sed 's/  */ /g; s/ $//')\"" ;;
        loaddata) cmd_text="$bin -G -n $base | mariadb DB
$bin -i -G -o $set.txt $base
mariadb --local-infile=1 DB -e \"$(loaddata_sql "$set" "$set.txt" | tr -d '`' | tr '\n' ' ' | sed 's/  *$//')\"" ;;
        multi*)
            local rows=${route#multi} form
            form=${rows#*-}
            rows=${rows%-*}
            cmd_text="$bin $base | ROWS=$rows FORM=$form awk -f bench/multi-insert.awk > $set.sql
mariadb DB < $set.sql" ;;
        ogr2ogr)
            cmd_text="ogr2ogr -f MySQL MYSQL:DB,host=127.0.0.1,port=PORT,user=$DB_TCP_USER $base.shp -nln $set -lco ENGINE=InnoDB"
            [[ $set == points ]] || cmd_text+=" -nlt PROMOTE_TO_MULTI" ;;
    esac
}

# The LOAD DATA route's SQL: load the delimited lines, make a geometry
# column from the text one, then make it NOT NULL (a spatial index needs
# that) and index it in one ALTER, so the table is rebuilt once.
loaddata_sql() {
    local set=$1 file=$2
    cat <<EOF
LOAD DATA LOCAL INFILE '$file' INTO TABLE \`$set\`;
SHOW WARNINGS;
ALTER TABLE \`$set\` ADD COLUMN \`geo\` GEOMETRY;
UPDATE \`$set\` SET \`geo\` = ST_GeomFromText(\`geo_as_text\`);
ALTER TABLE \`$set\` MODIFY \`geo\` GEOMETRY NOT NULL, ADD SPATIAL INDEX (\`geo\`);
EOF
}

# The bulk path with exact data: LOAD DATA of the lines of `--modern -i`
# into the table of `--modern -n`, the geometry decoded from its hex WKB.
# The column list and the SRID come from that schema, read once before the
# clock starts (wkbload_prepare).
wkbload_sql() {
    local set=$1 file=$2
    cat <<EOF
LOAD DATA LOCAL INFILE '$file' INTO TABLE \`$set\` CHARACTER SET utf8mb4
  (${WKB_COLUMNS[$set]}) SET \`${WKB_GEOMETRY[$set]}\` = ST_GeomFromWKB(UNHEX(@g)${WKB_SRID[$set]:+, ${WKB_SRID[$set]}});
SHOW WARNINGS;
EOF
}

# Writes the set's lines to $work/SET.wkb.txt and reads its schema: the
# columns in table order, the geometry column's replaced by @g, and the
# SRID when the schema has one. Untimed, once per set.
declare -A WKB_COLUMNS WKB_GEOMETRY WKB_SRID
wkbload_prepare() {
    local set=$1 line name columns='' geometry='' srid=''
    "$VARLOFEED" --modern -i "$DATA/$set" > "$work/$set.wkb.txt"
    while IFS= read -r line; do
        # Column lines of CREATE TABLE: two blanks, then the backquoted name.
        [[ $line =~ ^\ \ \`([^\`]+)\`\ +([A-Z]+) ]] || continue
        name=${BASH_REMATCH[1]}
        if [[ ${BASH_REMATCH[2]} == GEOMETRY ]]; then
            geometry=$name
            [[ $line =~ SRID\ ([0-9]+) ]] && srid=${BASH_REMATCH[1]}
            name=@g
        else
            name="\`$name\`"
        fi
        columns+=${columns:+, }$name
    done < <("$VARLOFEED" --modern -n "$DATA/$set")
    [[ -n $geometry ]] || die "no geometry column in the schema of $set"
    WKB_COLUMNS[$set]=$columns
    WKB_GEOMETRY[$set]=$geometry
    WKB_SRID[$set]=$srid
}

# Runs the SQL of a LOAD DATA route; anything SHOW WARNINGS prints means
# that LOAD DATA changed a value (with LOCAL it warns rather than stops).
run_loaddata_sql() {
    "${client[@]}" --local-infile=1 "$DB_NAME" -e "$1" > "$work/warnings" || return 1
    if [[ -s $work/warnings ]]; then
        cat "$work/warnings" >&2
        return 1
    fi
}

# The first non-zero status of a pipeline's members, or 0.
pipe_status() {
    local s
    for s; do
        [[ $s -eq 0 ]] || return "$s"
    done
}

# Runs one route on one set; returns its status, messages in $work/stderr.
run_route() {
    local route=$1 set=$2 base=$DATA/$2
    case $route in
        default)
            "$VARLOFEED" "$base" | "${client[@]}" "$DB_NAME"
            pipe_status "${PIPESTATUS[@]}" ;;
        modern | modernwkt)
            local options=(--modern)
            [[ $route == modernwkt ]] && options+=(--wkt)
            "$VARLOFEED" "${options[@]}" "$base" | "${client[@]}" "$DB_NAME"
            pipe_status "${PIPESTATUS[@]}" ;;
        direct*)
            # shellcheck disable=SC2046 # the options hold no blanks
            "$VARLOFEED" $(direct_options "$route") "$base" ;;
        wkbload)
            "$VARLOFEED" --modern -n "$base" | "${client[@]}" "$DB_NAME"
            pipe_status "${PIPESTATUS[@]}" || return
            run_loaddata_sql "$(wkbload_sql "$set" "$work/$set.wkb.txt")" ;;
        loaddata)
            local file=$work/$set.txt
            "$VARLOFEED" -G -n "$base" | "${client[@]}" "$DB_NAME" || return 1
            "$VARLOFEED" -i -G -o "$file" "$base" || return 1
            run_loaddata_sql "$(loaddata_sql "$set" "$file")" || return 1
            rm -f -- "$file" ;;
        multi*)
            "${client[@]}" "$DB_NAME" < "$work/$set.$route.sql" ;;
        ogr2ogr)
            local more=()
            [[ $set == points ]] || more=(-nlt PROMOTE_TO_MULTI)
            ogr2ogr -f MySQL "MYSQL:$DB_NAME,host=127.0.0.1,port=$DB_PORT,user=$DB_TCP_USER" \
                "$base.shp" -nln "$set" -lco ENGINE=InnoDB "${more[@]}" ;;
    esac
}

# What the route left: "rows spatial_indexes".
table_state() {
    db_sql "SELECT (SELECT COUNT(*) FROM \`$1\`),
                   (SELECT COUNT(*) FROM information_schema.STATISTICS
                    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '$1'
                      AND INDEX_TYPE = 'SPATIAL')" 2> /dev/null || echo "- -"
}

results=$work/results.tsv
: > "$results"
declare -A FAILED

# What the server has received from its clients, in bytes.
bytes_received() {
    db_sql "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'BYTES_RECEIVED'"
}

# Times one route on one set, checks what it left, then drops the table and
# lets the server settle (untimed) so that the next route starts clean.
measure() {
    local route=$1 set=$2 t0 t1 status=0 rows indexes b0 b1
    db_sql "DROP TABLE IF EXISTS \`$set\`"
    if [[ $route == multi* && ! -f $work/$set.$route.sql ]]; then
        local rows=${route#multi}
        "$VARLOFEED" "$DATA/$set" | ROWS=${rows%-*} FORM=${rows#*-} \
            awk -f "$here/multi-insert.awk" > "$work/$set.$route.sql"
    fi
    [[ $route != wkbload || -n ${WKB_COLUMNS[$set]:-} ]] || wkbload_prepare "$set"
    db_settle 60
    note "load.sh: $route on $set"
    b0=$(bytes_received)
    t0=$EPOCHREALTIME
    run_route "$route" "$set" > /dev/null 2> "$work/stderr" || status=$?
    t1=$EPOCHREALTIME
    b1=$(bytes_received)
    read -r rows indexes <<< "$(table_state "$set")"
    if [[ $status -ne 0 ]]; then
        FAILED[$set/$route]="exited with status $status"
    elif [[ $rows != "${RECORDS[$set]}" ]]; then
        FAILED[$set/$route]="left $rows rows for ${RECORDS[$set]} records"
    elif [[ $indexes -lt 1 ]]; then
        FAILED[$set/$route]="left no spatial index"
    fi
    if [[ -n ${FAILED[$set/$route]:-} ]]; then
        note "load.sh: $route on $set ${FAILED[$set/$route]}; its last messages:"
        tail -n 5 "$work/stderr" >&2
        return 0
    fi
    printf '%s\t%s\t%s\t%s\n' "$set" "$route" \
        "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" "$((b1 - b0))" >> "$results"
}

for set in $SETS; do
    cat "$DATA/$set".{shp,shx,dbf} > /dev/null
done

for ((round = 1; round <= ROUNDS; round++)); do
    note "load.sh: round $round of $ROUNDS"
    for set in $SETS; do
        n=${#active[@]}
        for ((i = 0; i < n; i++)); do
            route=${active[$(((i + round - 1) % n))]}
            [[ -n ${FAILED[$set/$route]:-} ]] || measure "$route" "$set"
        done
    done
done

# --- report ------------------------------------------------------------------

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
server_version=$(db_sql "SELECT VERSION()")
ogr2ogr_version=$(ogr2ogr --version | awk '{ print $2 }' | tr -d ,)
commit=$(git -C "$root" describe --always --dirty 2> /dev/null || echo "an unknown commit")

reproduce="SCALE=$SCALE bench/load.sh"
[[ $ROUNDS != 1 ]] && reproduce="ROUNDS=$ROUNDS $reproduce"
[[ -n ${BENCH_DATA:-} ]] && reproduce="BENCH_DATA=$(show_path "$DATA") $reproduce"
[[ $VARLOFEED != "$root/build/release/varlofeed" ]] && reproduce="VARLOFEED=$(show_path "$VARLOFEED") $reproduce"
[[ $SETS != "points polygons polylines" ]] && reproduce="SETS='$SETS' $reproduce"
[[ $ROUTES != "$DEFAULT_ROUTES" ]] && reproduce="ROUTES='$ROUTES' $reproduce"

{
    echo "## Benchmark: shapefile to a loaded, spatially indexed MariaDB table"
    echo
    echo "Reproduce from the repository root: \`$reproduce\`"
    echo "(sets: \`python3 bench/generate.py --out $(show_path "$DATA") ${count_args[*]}\`, fixed seed)."
    if ((ROUNDS == 1)); then
        echo "One run, routes interleaved; each ends with every record in the table and a spatial index on its geometry."
    else
        echo "Medians of $ROUNDS interleaved rounds; each route ends with every record in the table and a spatial index on its geometry."
    fi
    echo "Server: a private MariaDB $server_version with its default durability (innodb_flush_log_at_trx_commit=$durability), data directory on $db_fs."
    echo "Machine: $(getconf _NPROCESSORS_ONLN) cores, $cpu; varlofeed at $commit, ogr2ogr $ogr2ogr_version."
    if [[ -n $skipped_note ]]; then
        echo
        echo "$skipped_note"
    fi
    echo
} > "$work/head.md"

for set in $SETS; do
    for route in "${active[@]}"; do
        shown_commands "$route" "$set"
        while IFS= read -r line; do
            printf '%s\t%s\tcommand\t%s\n' "$set" "$route" "$line"
        done <<< "$cmd_text"
        if [[ -n ${FAILED[$set/$route]:-} ]]; then
            printf '%s\t%s\tfailed\t%s\n' "$set" "$route" "${FAILED[$set/$route]}"
        fi
    done
done > "$work/notes.tsv"

cat "$work/head.md"
python3 - "$results" "$work/notes.tsv" "$DATA/MANIFEST" "$SETS" "${active[*]}" <<'EOF'
import statistics
import sys

results_path, notes_path, manifest_path, sets, routes = sys.argv[1:]
sets, routes = sets.split(), routes.split()
NAMES = {
    "default": "default pipe",
    "modern": "--modern pipe",
    "modernwkt": "--modern --wkt pipe",
    "direct": "direct load (--database)",
    "direct-bulk": "direct load, bulk route",
    "direct-infile": "direct load, LOAD DATA LOCAL route",
    "direct-inserts": "direct load, INSERT route",
    "direct-jobs2": "direct load, --jobs=2",
    "wkbload": "bulk path (LOAD DATA, WKB)",
    "loaddata": "LOAD DATA route (-G, text)",
    "ogr2ogr": "ogr2ogr -f MySQL",
}
def name(route):
    if route.startswith("multi"):
        rows, form = route[len("multi"):].split("-")
        return "%s row%s per INSERT, index %s" % (
            format(int(rows), ","), "" if rows == "1" else "s", "in CREATE TABLE" if form == "create" else "added after COMMIT")
    return NAMES[route]
# Targets for the --modern pipe: at most this times the bulk path's seconds
# (by the set's shape type), or at least this many times faster (the
# others). Without the bulk path, the text LOAD DATA route is the reference.
BULK_LIMIT = {"POINT": 1.5}
BULK_LIMIT_OTHERS = 1.3
TARGETS = {"ogr2ogr": 10.0, "default": 5.0}
# The direct load: at most this times the bulk path's seconds, and at least
# this many times faster than ogr2ogr.
DIRECT_LIMIT = {"POINT": 1.0}
DIRECT_LIMIT_OTHERS = 0.7
DIRECT_OGR2OGR = 20.0

records, types = {}, {}
for line in open(manifest_path):
    f = line.split()
    if f and f[0] == "set":
        records[f[1]], types[f[1]] = int(f[2]), f[3]

runs = {}
received = {}
for line in open(results_path):
    s, route, secs, got = line.rstrip("\n").split("\t")
    runs.setdefault((s, route), []).append(float(secs))
    received.setdefault((s, route), []).append(int(got))

notes = {}
for line in open(notes_path):
    s, route, kind, text = line.rstrip("\n").split("\t")
    notes.setdefault((s, route), []).append((kind, text))

for s in sets:
    n = records[s]
    print("### %s: %s %s records" % (s, format(n, ","), types[s]))
    print()
    for route in routes:
        for kind, text in notes.get((s, route), []):
            if kind == "command":
                print("    " + text)
    print()
    secs = {r: statistics.median(runs[(s, r)]) for r in routes if (s, r) in runs}
    spread = max(len(v) for v in runs.values()) > 1 if runs else False
    reference = "wkbload" if "wkbload" in secs else "loaddata"
    base = secs.get(reference)
    modern = secs.get("modern")
    print("| route | seconds | records/s | time vs %s | --modern faster by | bytes/row |" % name(reference)
          + (" min–max s |" if spread else ""))
    print("|---|---:|---:|---:|---:|---:|" + ("---:|" if spread else ""))
    for route in routes:
        if route not in secs:
            why = "; ".join(t for k, t in notes.get((s, route), []) if k == "failed")
            print("| %s | failed: %s | | | | |" % (name(route), why or "no run")
                  + (" |" if spread else ""))
            continue
        t = secs[route]
        vs_base = "%.2f×" % (t / base) if base else ""
        vs_modern = "%.2f×" % (t / modern) if modern and route != "modern" else ""
        per_row = statistics.median(received[(s, route)]) / n
        print("| %s | %.3f | %s | %s | %s | %s |" % (name(route), t, format(round(n / t), ","),
                                                     vs_base, vs_modern, format(round(per_row), ","))
              + (" %.3f–%.3f |" % (min(runs[(s, route)]), max(runs[(s, route)])) if spread else ""))
    print()
    # A route's time against the reference's, and its speed against a
    # slower route's, each with its target.
    def versus_base(t, limit):
        ratio = t / base
        return ("%.2f× the time of the %s (target at most %.1f×: %s)"
                % (ratio, "bulk path" if reference == "wkbload" else name(reference), limit, "met" if ratio <= limit else "missed"))
    def faster_than(route, t, limit):
        ratio = secs[route] / t
        return ("%.2f× faster than %s (target at least %.0f×: %s)"
                % (ratio, NAMES[route], limit, "met" if ratio >= limit else "missed"))
    if modern:
        parts = [versus_base(modern, BULK_LIMIT.get(types[s], BULK_LIMIT_OTHERS))] if base else []
        parts += [faster_than(route, modern, TARGETS[route]) for route in ("ogr2ogr", "default") if route in secs]
        if parts:
            print("--modern pipe: " + "; ".join(parts) + ".")
            print()
    direct = secs.get("direct")
    if direct:
        parts = [versus_base(direct, DIRECT_LIMIT.get(types[s], DIRECT_LIMIT_OTHERS))] if base else []
        if "ogr2ogr" in secs:
            parts.append(faster_than("ogr2ogr", direct, DIRECT_OGR2OGR))
        if modern:
            parts.append("%.2f× the time of the --modern pipe" % (direct / modern))
        print("Direct load: " + "; ".join(parts) + ".")
        print()
EOF
