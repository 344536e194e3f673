#!/usr/bin/env bash
# Times the --modern output's geometry writers alone (bench/geometry_writers.cpp)
# on the polygon set of bench/generate.py: the exact text against the binary
# form in hex and as bytes. Shapes are read into memory first, so only the
# writing is timed. Settings: SCALE (1), ROUNDS (5), BENCH_DATA
# (bench/data/scale-$SCALE, shared with bench/run.sh), BUILD (build/release).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
SCALE=${SCALE:-1}
ROUNDS=${ROUNDS:-5}
DATA=${BENCH_DATA:-$root/bench/data/scale-$SCALE}
BUILD=${BUILD:-$root/build/release}
SETS=polygons
bench_name=writers.sh
source "$here/common.sh"
check_rounds

cmake --build "$BUILD" --target geometry_writers >&2
python3 "$here/generate.py" --out "$DATA" --scale "$SCALE" --if-stale >&2
read_manifest
echo "Reproduce from the repository root: \`SCALE=$SCALE ROUNDS=$ROUNDS bench/writers.sh\`"
echo
cd "$root"
"$BUILD/geometry_writers" "$(show_path "$DATA")/polygons.shp" "$ROUNDS"
