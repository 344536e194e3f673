#!/usr/bin/env bash
# Benchmark: varlofeed against the tools people use today for the same job,
# on synthetic shapefile sets (see bench/generate.py).
#
#   bench/run.sh                    full scale, 5 rounds
#   SCALE=0.1 ROUNDS=3 bench/run.sh a quick run
#
# Environment:
#   SCALE       record count factor for the sets (default 1: 1M points,
#               200k polygons, 300k polylines)
#   ROUNDS      timed rounds (default 5); each round runs every tool once on
#               every set, tools in a rotating order, so that the tools are
#               measured side by side under the same machine conditions
#   BENCH_DATA  where the sets live (default bench/data/scale-$SCALE, ignored
#               by git); they are made there when missing or stale
#   VARLOFEED   the binary to measure (default build/release/varlofeed under
#               the repository root); when missing it is skipped with a note
#   VARLOFEED_ARGS  options given to varlofeed before the set (default none;
#               VARLOFEED_ARGS=--modern measures the --modern output)
#   SETS        sets to run (default "points polygons polylines")
#   TOOLS       tools to run (default "varlofeed shp2pgsql ogr2ogr")
#
# The peers come from Debian packages (postgis for shp2pgsql, gdal-bin for
# ogr2ogr, time for /usr/bin/time) and are installed with apt-get when
# missing. Every run writes to /dev/null and is single-threaded; wall time
# comes from the shell's clock, peak memory from /usr/bin/time (%M).
#
# The report, a Markdown table per set, goes to standard output; progress
# goes to standard error.

set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

SCALE=${SCALE:-1}
ROUNDS=${ROUNDS:-5}
DATA=${BENCH_DATA:-$here/data/scale-$SCALE}
VARLOFEED=${VARLOFEED:-$root/build/release/varlofeed}
VARLOFEED_ARGS=${VARLOFEED_ARGS:-}
read -ra varlofeed_args <<< "$VARLOFEED_ARGS"
SETS=${SETS:-points polygons polylines}
TOOLS=${TOOLS:-varlofeed shp2pgsql ogr2ogr}

# One thread each, whatever the libraries would pick by themselves.
export GDAL_NUM_THREADS=1 OMP_NUM_THREADS=1

bench_name=run.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"

check_rounds


# --- peers -------------------------------------------------------------------

installed() { dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed'; }

install_peers() {
    local missing=() pkg
    for pkg in postgis gdal-bin time; do
        installed "$pkg" || missing+=("$pkg")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    note "run.sh: installing ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || die "need root or sudo to install ${missing[*]}"
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
        --no-install-recommends "${missing[@]}" >&2
}

install_peers
for cmd in shp2pgsql ogr2ogr /usr/bin/time python3; do
    command -v "$cmd" >/dev/null || die "$cmd not found"
done

# --- sets --------------------------------------------------------------------

python3 "$here/generate.py" --out "$DATA" --scale "$SCALE" --if-stale >&2
read_manifest

# --- tools -------------------------------------------------------------------

active=()
skipped_note=
for tool in $TOOLS; do
    case $tool in
        varlofeed)
            if [[ -x $VARLOFEED ]]; then
                active+=(varlofeed)
            else
                skipped_note="varlofeed was skipped: no executable at $(show_path "$VARLOFEED") (build it with \`cmake --build build/release\`, or point VARLOFEED at it)."
                note "run.sh: $skipped_note"
            fi ;;
        shp2pgsql | ogr2ogr) active+=("$tool") ;;
        *) die "unknown tool '$tool' (known: varlofeed shp2pgsql ogr2ogr)" ;;
    esac
done
[[ ${#active[@]} -gt 0 ]] || die "no tool to run"

# Fills the array `cmd` with the command line of one tool on one set.
# ogr2ogr reads a multi-part polygon or polyline as a MULTI geometry and
# refuses to put it in a layer of the single type that the .shp header
# announces, so those layers are promoted to MULTI (shp2pgsql does the same
# by default).
command_for() {
    local tool=$1 set=$2 base=$DATA/$2
    case $tool in
        varlofeed) cmd=("$VARLOFEED" "${varlofeed_args[@]}" "$base") ;;
        shp2pgsql) cmd=(shp2pgsql -w "$base.shp" "$set") ;;
        ogr2ogr)
            cmd=(ogr2ogr --config PG_USE_COPY YES -f PGDump /dev/stdout "$base.shp"
                 -lco SPATIAL_INDEX=NONE)
            [[ $set == points ]] || cmd+=(-nlt PROMOTE_TO_MULTI) ;;
    esac
}

# The command line as the report shows it: paths under the repository
# relative to it.
shown_command() {
    local tool=$1 set=$2 out=() word
    command_for "$tool" "$set"
    for word in "${cmd[@]}"; do
        case $word in
            "$VARLOFEED") word=$(show_path "$VARLOFEED") ;;
            "$DATA"/*) word=$(show_path "$word") ;;
        esac
        out+=("$word")
    done
    printf '%s > /dev/null' "${out[*]}"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv
: > "$results"

# Runs one tool on one set with output to /dev/null and appends
# "set tool seconds peak_kib status" to the results.
measure() {
    local tool=$1 set=$2 t0 t1 status=0 kib
    command_for "$tool" "$set"
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "${cmd[@]}" > /dev/null 2> "$work/stderr" || status=$?
    t1=$EPOCHREALTIME
    kib=$(tail -n 1 "$work/time")
    printf '%s\t%s\t%s\t%s\t%s\n' "$set" "$tool" \
        "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" "$kib" "$status" >> "$results"
    if [[ $status -ne 0 ]]; then
        note "run.sh: $tool on $set exited with status $status; its last messages:"
        tail -n 5 "$work/stderr" >&2
    fi
}

# An untimed first pass: it brings the files into the page cache and checks
# that each tool finishes and writes at least one line per record. A tool
# that fails here is left out of that set's timed rounds.
declare -A BROKEN WARNINGS
for set in $SETS; do
    cat "$DATA/$set".{shp,shx,dbf} > /dev/null
    for tool in "${active[@]}"; do
        command_for "$tool" "$set"
        note "run.sh: check: $tool on $set"
        status=0
        # pipefail makes the tool's own status that of the pipeline.
        lines=$("${cmd[@]}" 2> "$work/stderr" | wc -l) || status=$?
        if [[ $status -ne 0 ]]; then
            BROKEN[$set/$tool]="exited with status $status"
            note "run.sh: $tool on $set exited with status $status; its last messages:"
            tail -n 5 "$work/stderr" >&2
        elif (( lines < ${RECORDS[$set]} )); then
            WARNINGS[$set/$tool]="wrote $lines lines for ${RECORDS[$set]} records"
            note "run.sh: warning: $tool on $set ${WARNINGS[$set/$tool]}"
        fi
    done
done

for ((round = 1; round <= ROUNDS; round++)); do
    note "run.sh: round $round of $ROUNDS"
    for set in $SETS; do
        # Rotate the order of the tools from round to round, so that none
        # is always the one that runs right after another's I/O or heat.
        n=${#active[@]}
        for ((i = 0; i < n; i++)); do
            tool=${active[$(((i + round) % n))]}
            if [[ -z ${BROKEN[$set/$tool]:-} ]]; then
                measure "$tool" "$set"
            fi
        done
    done
done

# --- report ------------------------------------------------------------------

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
shp2pgsql_version=$(shp2pgsql 2>&1 | awk '/^RELEASE/ { print $2; exit }')
ogr2ogr_version=$(ogr2ogr --version | awk '{ print $2 }' | tr -d ,)
varlofeed_version=
if [[ " ${active[*]} " == *" varlofeed "* ]]; then
    varlofeed_version="varlofeed at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "an unknown commit"), "
fi

reproduce="SCALE=$SCALE ROUNDS=$ROUNDS bench/run.sh"
[[ -n ${BENCH_DATA:-} ]] && reproduce="BENCH_DATA=$(show_path "$DATA") $reproduce"
[[ -n ${VARLOFEED+x} && $VARLOFEED != "$root/build/release/varlofeed" ]] &&
    reproduce="VARLOFEED=$(show_path "$VARLOFEED") $reproduce"
[[ -n $VARLOFEED_ARGS ]] && reproduce="VARLOFEED_ARGS='$VARLOFEED_ARGS' $reproduce"
[[ $SETS != "points polygons polylines" ]] && reproduce="SETS='$SETS' $reproduce"
[[ $TOOLS != "varlofeed shp2pgsql ogr2ogr" ]] && reproduce="TOOLS='$TOOLS' $reproduce"

{
    echo "## Benchmark: shapefile to SQL text"
    echo
    echo "Reproduce from the repository root: \`$reproduce\`"
    echo "(sets: \`python3 bench/generate.py --out $(show_path "$DATA") --scale $SCALE\`, fixed seed)."
    echo "Medians of $ROUNDS interleaved rounds, one process and one thread per run, output to /dev/null."
    echo "Machine: $(getconf _NPROCESSORS_ONLN) cores, $cpu; ${varlofeed_version}shp2pgsql $shp2pgsql_version, ogr2ogr $ogr2ogr_version."
    echo
    echo "Each table lists the exact commands run. ogr2ogr gets \`-nlt PROMOTE_TO_MULTI\` on"
    echo "polygons and polylines: without it, it stops at the first record with two parts."
    if [[ -n $skipped_note ]]; then
        echo
        echo "$skipped_note"
    fi
    echo
} > "$work/head.md"

for set in $SETS; do
    for tool in "${active[@]}"; do
        printf '%s\t%s\tcommand\t%s\n' "$set" "$tool" "$(shown_command "$tool" "$set")"
        if [[ -n ${BROKEN[$set/$tool]:-} ]]; then
            printf '%s\t%s\tbroken\t%s\n' "$set" "$tool" "${BROKEN[$set/$tool]}"
        fi
        if [[ -n ${WARNINGS[$set/$tool]:-} ]]; then
            printf '%s\t%s\twarning\t%s\n' "$set" "$tool" "${WARNINGS[$set/$tool]}"
        fi
    done
done > "$work/notes.tsv"

cat "$work/head.md"
python3 - "$results" "$work/notes.tsv" "$DATA/MANIFEST" "$SETS" "${active[*]}" <<'EOF'
import statistics
import sys

results_path, notes_path, manifest_path, sets, tools = sys.argv[1:]
sets, tools = sets.split(), tools.split()
peers = [t for t in tools if t != "varlofeed"]

records, types = {}, {}
for line in open(manifest_path):
    f = line.split()
    if f and f[0] == "set":
        records[f[1]], types[f[1]] = int(f[2]), f[3]

runs = {}
for line in open(results_path):
    s, tool, secs, kib, status = line.rstrip("\n").split("\t")
    runs.setdefault((s, tool), []).append((float(secs), int(kib or 0), int(status)))

notes = {}
for line in open(notes_path):
    s, tool, kind, text = line.rstrip("\n").split("\t")
    notes.setdefault((s, tool), []).append((kind, text))

for s in sets:
    n = records[s]
    print("### %s: %s %s records" % (s, format(n, ","), types[s]))
    print()
    for tool in tools:
        for kind, text in notes.get((s, tool), []):
            if kind == "command":
                print("    " + text)
    print()
    rows = {}
    for tool in tools:
        got = runs.get((s, tool), [])
        good = [r for r in got if r[2] == 0]
        if not got or len(good) < len(got):
            rows[tool] = None
            continue
        times = [r[0] for r in good]
        secs = statistics.median(times)
        mib = statistics.median(r[1] for r in good) / 1024
        rows[tool] = (secs, n / secs if secs > 0 else float("inf"), mib,
                      min(times), max(times))
    timed_peers = [t for t in peers if rows.get(t)]
    fastest = max(timed_peers, key=lambda t: rows[t][1]) if timed_peers else None

    print("| tool | median s | records/s | median peak MiB | vs fastest peer | min–max s |")
    print("|---|---:|---:|---:|---:|---:|")
    for tool in tools:
        row = rows[tool]
        if row is None:
            failed = sum(1 for r in runs.get((s, tool), []) if r[2] != 0)
            why = "; ".join(t for k, t in notes.get((s, tool), []) if k == "broken")
            print("| %s | failed%s | | | | |" % (tool, ": " + why if why else
                  " in %d of %d runs" % (failed, len(runs.get((s, tool), [])))))
            continue
        secs, rate, mib, low, high = row
        ratio = "%.2f×" % (rate / rows[fastest][1]) if fastest else ""
        print("| %s | %.3f | %s | %.1f | %s | %.3f–%.3f |"
              % (tool, secs, format(round(rate), ","), mib, ratio, low, high))
    print()
    if fastest:
        line = "Fastest peer: %s." % fastest
        if rows.get("varlofeed"):
            line += " varlofeed runs at %.2f× its records/s." % (rows["varlofeed"][1] / rows[fastest][1])
        print(line)
    for tool in tools:
        for kind, text in notes.get((s, tool), []):
            if kind == "warning":
                print("Warning: %s %s." % (tool, text))
    print()
EOF
