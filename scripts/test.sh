#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# optimized build and under AddressSanitizer + UndefinedBehaviorSanitizer.
# The optimized build is also packaged, installed with dpkg, checked and
# removed (scripts/check-package.sh). Fails when any test or check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for flavour in release sanitize; do
  echo "== $flavour build" >&2
  bash scripts/build.sh "$flavour"
  echo "== $flavour tests" >&2
  ctest --test-dir "build/$flavour" --output-on-failure -j2
  if [ "$flavour" = release ]; then
    echo "== package" >&2
    bash scripts/check-package.sh "build/$flavour"
  fi
done
