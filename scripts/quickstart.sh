#!/usr/bin/env bash
# Installs what is missing, builds the command alone (not the tests, so
# that a newcomer's first run is quick), then does the command's main job
# once: starts a throwaway MariaDB server (a private data directory, a
# socket and no network, through scripts/mariadb-harness.sh as the tests
# do), loads the bundled sample set into a database with `varlofeed
# --modern`, shows what the server holds, and stops the server again, also
# when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release varlofeed >&2

server_dir=$(mktemp -d "${TMPDIR:-/tmp}/varlofeed-quickstart.XXXXXX")
# The harness stops the server it started there (by the pid it recorded)
# and removes the directory; a signal ends the script through that too.
trap 'bash scripts/mariadb-harness.sh stop "$server_dir"' EXIT
trap 'exit 130' INT TERM HUP
bash scripts/mariadb-harness.sh start "$server_dir"
database=$(sed -n 's/^database=//p' "$server_dir/client.cnf")
client=(mariadb --defaults-file="$server_dir/client.cnf" --default-character-set=utf8mb4)

query="SELECT COUNT(*) AS \`rows\` FROM sample;
SELECT NAME, ST_AsText(geo), ST_SRID(geo) FROM sample WHERE id = 2;"

echo "\$ varlofeed --modern examples/sample | mariadb $database"
build/release/varlofeed --modern examples/sample | "${client[@]}"
echo "\$ mariadb --table $database <<'EOF'"
echo "$query"
echo "EOF"
"${client[@]}" --table <<<"$query"
