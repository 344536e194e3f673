#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, plus any
# packages named as arguments (the fuzzing script adds clang). Installs only
# what is missing, so running it again changes nothing. dpkg-dev and file
# serve the Debian package (CPack finds its library dependencies with them),
# man-db the check that its manual page is found, lintian the check of the
# package itself; zip makes the archive the documentation test runs the
# manual's example on; galera-4, rsync and iproute2 (whose ss the rsync
# state transfer uses) run the cluster tests; libmariadb-dev (MariaDB
# Connector/C) is the direct load's client library; openssl makes the test
# server's certificates.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev pkg-config mariadb-server mariadb-client libproj-dev libzip-dev libuchardet-dev libmariadb-dev gdal-bin
  python3-gdal dpkg-dev file man-db lintian zip galera-4 rsync iproute2 openssl "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
