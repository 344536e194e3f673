#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled sample set to
# SQL on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release >&2
build/release/varlofeed examples/sample
