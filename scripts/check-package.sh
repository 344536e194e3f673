#!/usr/bin/env bash
# Builds the Debian package from a build directory (default build/release),
# has lintian check it (any error fails), installs it with dpkg, and checks
# that the installed command runs, reports the package's version, and that
# its manual page and bash completion are in place. The package is removed
# again at the end, pass or fail, unless it was installed before this script
# ran.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The Maintainer field and the changelog's signature (cmake/install.cmake).
# A machine with no packager identity (a fresh one, a CI runner) still
# checks the package: it is then signed as a check build, never as anyone's.
maintainer=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
if [ -z "$maintainer" ]; then
  echo "check-package: no packager identity (DEBFULLNAME and DEBEMAIL, or git's user.name and user.email);" \
    "checking the package as a check build" >&2
  cmake "$build" -DVARLO_PACKAGE_MAINTAINER="varlofeed package check <package-check@varlofeed.invalid>" >/dev/null
fi

rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/varlofeed_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build/package"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# Errors fail; warnings and notes are shown (less lintian's remark on
# running as root).
lintian_log=$build/lintian.log
lintian --fail-on error --tag-display-limit 0 "$deb" >"$lintian_log" 2>&1 ||
  { cat "$lintian_log" >&2; fail "lintian reports errors in $deb"; }
grep -v '^running with root privileges' "$lintian_log" >&2 || true

if ! dpkg-query -W -f='${Status}' varlofeed 2>/dev/null | grep -q "install ok installed"; then
  trap '"${sudo_cmd[@]}" dpkg -r varlofeed >/dev/null || echo "check-package: dpkg -r varlofeed failed" >&2' EXIT
fi

# Minimal Debian images keep no manual pages: a fragment in
# /etc/dpkg/dpkg.cfg.d/ (`excludes', `docker') holds
# `path-exclude=/usr/share/man/*', and dpkg then leaves every page out. dpkg
# reads those fragments before its command line, and the last rule that
# matches a path decides, so this include takes the one page back without
# changing the machine's configuration.
man_include=--path-include=/usr/share/man/man1/varlofeed.1*
if ! "${sudo_cmd[@]}" dpkg "$man_include" -i "$deb" >"$build/dpkg.log" 2>&1; then
  # A dependency is missing: apt installs it and configures the package.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -f -y -qq --no-install-recommends \
    >>"$build/dpkg.log" 2>&1 || { cat "$build/dpkg.log" >&2; fail "the package did not install"; }
fi

# The installed command, not the build's, and the version it reports must
# be the package's, less its Debian revision.
first_line=$(/usr/bin/varlofeed --version | head -n 1)
[ "$first_line" = "varlofeed ${version%-*}" ] ||
  fail "varlofeed --version says '$first_line', the package is version $version"
page=$(man -w varlofeed) || fail "man -w varlofeed finds no manual page"
dpkg -L varlofeed | grep -qxF "$page" || fail "man -w varlofeed found $page, not the package's page"
bash -c 'source /usr/share/bash-completion/completions/varlofeed && complete -p varlofeed' >/dev/null ||
  fail "the bash completion does not load"
echo "check-package: $deb installs; $first_line; manual page $page" >&2
