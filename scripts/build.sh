#!/usr/bin/env bash
# Configures and builds one flavour: release (optimized) or sanitize
# (AddressSanitizer + UndefinedBehaviorSanitizer); everything, or only the
# targets named after it (`build.sh release varlofeed`). Warnings are
# errors in CI.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
targets=("${@:2}")
werror=OFF
[ -n "${CI:-}" ] && werror=ON
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARLO_SANITIZE=ON) ;;
  *) echo "usage: $0 [release|sanitize] [TARGET...]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${options[@]}" -DVARLO_WERROR="$werror" >/dev/null
cmake --build "build/$flavour" ${targets[@]+--target "${targets[@]}"}
