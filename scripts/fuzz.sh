#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer,
# libFuzzer), makes their seeds and runs each one for SECONDS (default 600),
# two at a time. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# TARGET is dbf, shx, shp, command or archive; all five by default.
# Corpora grow under build/fuzz/corpus/<target>, logs go to
# build/fuzz/logs/<target>.log and findings (crash-*, leak-*, timeout-*,
# oom-*) to build/fuzz/findings/<target>/. Exits 1 when there is a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dbf shx shp command archive)
for target in "${targets[@]}"; do
  case "$target" in
    dbf|shx|shp|command|archive) ;;
    *) echo "unknown target '$target': dbf, shx, shp, command or archive" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh clang
# libFuzzer comes with the compiler-rt of the installed clang's own version.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
  echo "can't tell the version of clang from 'clang --version'" >&2
  exit 2
fi
bash scripts/install-deps.sh "libclang-rt-$clang_major-dev"
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVARLO_FUZZ=ON -DVARLO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds"

run_target() {
  local target=$1
  local corpus="$build/corpus/$target" findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings" "$build/logs"
  # New inputs go into the corpus (the first directory); the seeds are only read.
  "$build/fuzz/${target}_fuzzer" "$corpus" "$build/seeds/$target" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$build/logs/$target.log" 2>&1 || true
  echo "== $target: $(grep -E '^Done [0-9]+ runs' "$build/logs/$target.log" || echo 'stopped early')" >&2
}

# Two cores: at most two targets at a time.
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge 2 ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $target: fuzzing for $seconds s" >&2
  run_target "$target" &
  running=$((running + 1))
done
wait

found=0
for target in "${targets[@]}"; do
  grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$build/logs/$target.log" |
    sed "s/^/$target: /" >&2 || true
  # A run that ended before its time without a saved input (the harness
  # itself failed, say) is a finding too.
  if ! grep -qE '^Done [0-9]+ runs' "$build/logs/$target.log"; then
    echo "FINDING $target: stopped early, see $build/logs/$target.log" >&2
    found=1
  fi
  for file in "$build/findings/$target"/{crash,leak,timeout,oom}-*; do
    [ -e "$file" ] || continue
    echo "FINDING $target: $file" >&2
    found=1
  done
done
if [ "$found" -ne 0 ]; then
  echo "Reproduce: $build/fuzz/<target>_fuzzer FILE (VARLO_FUZZ_VERBOSE=1 shows the messages);" >&2
  echo "minimize: $build/fuzz/<target>_fuzzer -minimize_crash=1 -runs=10000 FILE" >&2
  exit 1
fi
echo "no findings" >&2
