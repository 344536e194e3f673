# Helpers shared by the benchmark scripts; sourced after they set `here`,
# `root`, `DATA`, `SETS` and `bench_name` (the script's name for messages).

note() { printf '%s\n' "$*" >&2; }
die() { note "$bench_name: $*"; exit 1; }

check_rounds() {
    [[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive integer, not '$ROUNDS'"
}

# Paths under the repository are shown relative to it, so that the printed
# commands work from any checkout.
show_path() {
    case $1 in
        "$root"/*) printf '%s' "${1#"$root"/}" ;;
        *) printf '%s' "$1" ;;
    esac
}

# Fills RECORDS (set name -> record count) from the generator's MANIFEST
# and checks that every set of SETS is there.
declare -A RECORDS
read_manifest() {
    local tag name count _
    while read -r tag name count _; do
        [[ $tag == set ]] && RECORDS[$name]=$count
    done < "$DATA/MANIFEST"
    for name in $SETS; do
        [[ -n ${RECORDS[$name]:-} ]] || die "no set '$name' in $(show_path "$DATA")"
    done
}
