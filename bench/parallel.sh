#!/usr/bin/env bash
# Loading many sets into one table, one after another or side by side: the
# schema once (`varlofeed --modern -n`), then one data-only run per set
# (`varlofeed --modern -s -t TABLE SET | mariadb DB`), started by
# `xargs -P JOBS`. Each data-only run is one transaction, so the sets load
# independently of each other: all or none per set.
#
#   bench/parallel.sh                 8 sets of 5,000 polygons, 1 and 2 jobs
#   JOBS='1 2 4' COUNT=2000 bench/parallel.sh
#
# Environment:
#   SHAPES   the kind of set: points, polygons or polylines (default polygons)
#   COUNT    records per set (default 5000)
#   COPIES   how many sets (default 8); the copies are links to one set
#            made by bench/generate.py, under names of their own
#   JOBS     the -P values to time (default "1 2"; 1 is the sequential run)
#   ROUNDS   timed rounds (default 1); each times every JOBS value once, in
#            a rotating order; the table gives medians
#   BENCH_DATA    where the set lives (default bench/data/parallel-SHAPES-COUNT)
#   VARLOFEED     the binary (default build/release/varlofeed)
#   BENCH_DB_DIR  a new or empty directory for the server (default: a fresh
#                 directory under $TMPDIR or /tmp), on a real disk
#
# The server is bench/private-mariadb.sh's, at its default durability. The
# clock runs around the whole xargs; the schema and the settling of the
# server before each run are untimed. After each run the table must hold
# COPIES × COUNT rows. The report goes to standard output.

set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

SHAPES=${SHAPES:-polygons}
COUNT=${COUNT:-5000}
COPIES=${COPIES:-8}
JOBS=${JOBS:-1 2}
ROUNDS=${ROUNDS:-1}
DATA=${BENCH_DATA:-$here/data/parallel-$SHAPES-$COUNT}
VARLOFEED=${VARLOFEED:-$root/build/release/varlofeed}
SETS=$SHAPES
TABLE=many

bench_name=parallel.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"

check_rounds
[[ $COUNT =~ ^[1-9][0-9]*$ && $COPIES =~ ^[1-9][0-9]*$ ]] || die "COUNT and COPIES must be positive integers"
[[ $SHAPES =~ ^(points|polygons|polylines)$ ]] || die "SHAPES must be points, polygons or polylines"
for jobs in $JOBS; do
    [[ $jobs =~ ^[1-9][0-9]*$ ]] || die "JOBS must hold positive integers, not '$jobs'"
done
[[ -x $VARLOFEED ]] || die "no executable at $(show_path "$VARLOFEED")"

# --- sets --------------------------------------------------------------------

# The other two kinds get one record each: the generator makes all three.
counts=(--points 1 --polygons 1 --polylines 1)
for ((i = 0; i < ${#counts[@]}; i += 2)); do
    [[ ${counts[i]} == "--$SHAPES" ]] && counts[i + 1]=$COUNT
done
python3 "$here/generate.py" --out "$DATA" "${counts[@]}" --if-stale >&2
read_manifest

work=$(mktemp -d "${TMPDIR:-/tmp}/varlo-parallel.XXXXXX")
mkdir "$work/sets"
for ((i = 1; i <= COPIES; i++)); do
    for member in shp shx dbf; do
        ln -s "$DATA/$SHAPES.$member" "$work/sets/set$i.$member"
    done
done

# --- server ------------------------------------------------------------------

source "$here/private-mariadb.sh"
cleanup() {
    db_stop
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

note "parallel.sh: starting a private MariaDB server"
db_start "${BENCH_DB_DIR:-$work/db}" || die "the server did not start"
export VARLOFEED TABLE DB_NAME DB_CLIENT_CNF

# One set's data-only load, as xargs runs it; a failed member fails it.
# shellcheck disable=SC2016 # expanded by the bash that xargs starts
load_one='set -o pipefail; "$VARLOFEED" --modern -s -t "$TABLE" "$1" | mariadb --defaults-file="$DB_CLIENT_CNF" "$DB_NAME"'

results=$work/results.tsv
: > "$results"
expected=$((COPIES * COUNT))
for ((round = 1; round <= ROUNDS; round++)); do
    read -ra order <<< "$JOBS"
    n=${#order[@]}
    for ((i = 0; i < n; i++)); do
        jobs=${order[$(((i + round - 1) % n))]}
        "$VARLOFEED" --modern -n -t "$TABLE" "$work/sets/set1" | mariadb --defaults-file="$DB_CLIENT_CNF" "$DB_NAME"
        db_settle 60
        note "parallel.sh: round $round, $COPIES sets, -P $jobs"
        t0=$EPOCHREALTIME
        ls "$work/sets/"*.shp | sed 's/\.shp$//' |
            xargs -P "$jobs" -I{} bash -c "$load_one" _ {} 2> "$work/stderr" || {
            tail -n 5 "$work/stderr" >&2
            die "a load failed with -P $jobs"
        }
        t1=$EPOCHREALTIME
        rows=$(db_sql "SELECT COUNT(*) FROM \`$TABLE\`")
        [[ $rows == "$expected" ]] || die "-P $jobs left $rows rows for $expected records"
        printf '%s\t%s\n' "$jobs" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" >> "$results"
    done
done

# --- report ------------------------------------------------------------------

commit=$(git -C "$root" describe --always --dirty 2> /dev/null || echo "an unknown commit")
echo "## Benchmark: $COPIES sets of $(python3 -c "print(format($COUNT, ','))") $SHAPES into one table"
echo
echo "Reproduce from the repository root: \`SHAPES=$SHAPES COUNT=$COUNT COPIES=$COPIES JOBS='$JOBS' ROUNDS=$ROUNDS bench/parallel.sh\`."
echo "Server: a private MariaDB $(db_sql "SELECT VERSION()") at its default durability."
echo "Machine: $(getconf _NPROCESSORS_ONLN) cores; varlofeed at $commit; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
python3 - "$results" "$JOBS" "$expected" <<'EOF'
import statistics
import sys

results_path, jobs, records = sys.argv[1], sys.argv[2].split(), int(sys.argv[3])
runs = {}
for line in open(results_path):
    j, secs = line.split()
    runs.setdefault(j, []).append(float(secs))
first = statistics.median(runs[jobs[0]])
spread = max(len(v) for v in runs.values()) > 1
print("| xargs -P | seconds | records/s | speedup vs -P %s |" % jobs[0] + (" min–max s |" if spread else ""))
print("|---:|---:|---:|---:|" + ("---:|" if spread else ""))
for j in jobs:
    t = statistics.median(runs[j])
    print("| %s | %.3f | %s | %.2f× |" % (j, t, format(round(records / t), ","), first / t)
          + (" %.3f–%.3f |" % (min(runs[j]), max(runs[j])) if spread else ""))
EOF
