#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# optimized build and under AddressSanitizer + UndefinedBehaviorSanitizer.
# Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for flavour in release sanitize; do
  echo "== $flavour build" >&2
  bash scripts/build.sh "$flavour"
  echo "== $flavour tests" >&2
  ctest --test-dir "build/$flavour" --output-on-failure -j2
done
