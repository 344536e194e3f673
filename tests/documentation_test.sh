#!/usr/bin/env bash
# Every option the usage text lists must be described in the manual page and
# the README's options table, and offered by the bash completion; the manual
# page must carry the command's version and format without a warning.
#
#   documentation_test.sh VARLOFEED SOURCE_DIR
set -euo pipefail
varlofeed=$1
source_dir=$2
page=$source_dir/doc/varlofeed.1
completion=$source_dir/doc/varlofeed.bash-completion
readme=$source_dir/README.md
status=0

missing() {
  echo "$1 is not in $2" >&2
  status=1
}

usage=$("$varlofeed" --help)
# Lines such as "  -D, --no-dbf  ..." and "      --srid=N  ...".
mapfile -t options < <(sed -nE 's/^ +(-(.), )?--([a-z-]+).*/\3/p' <<<"$usage")
mapfile -t letters < <(sed -nE 's/^  -(.), --.*/\1/p' <<<"$usage")
[ ${#options[@]} -ge 20 ] || { echo "read only ${#options[@]} options from the usage text" >&2; exit 1; }

# The lines that head an entry of the manual page (each follows a .TP).
headings=$(grep -A1 '^\.TP' "$page")

# What the completion offers for a word that starts with a hyphen.
offered=$(bash -c 'source "$1"; COMP_WORDS=(varlofeed -); COMP_CWORD=1; _varlofeed; printf "%s\n" "${COMPREPLY[@]}"' \
  - "$completion")

# In roff a hyphen is written \-; the completion offers --name or --name=;
# the README's table writes `--name`, `--name ARG` or `--name=...`.
for option in "${options[@]}"; do
  # An entry's heading: `.B \-\-name', `.BR \-x ", " \-\-name', `.BI \-\-name= N'.
  heading=$(sed 's/-/\\\\-/g' <<<"--$option")
  grep -qE -- "^\.B[RI]? (.*\" )?$heading([ =]|\$)" <<<"$headings" || missing "--$option" "$page"
  grep -qxE -- "--$option=?" <<<"$offered" || missing "--$option" "the completion's offer"
  grep -qE -- "^\|.*\`--$option[\` =]" "$readme" || missing "--$option" "the README's options table"
done
for letter in "${letters[@]}"; do
  grep -qF -- ".BR \\-$letter " <<<"$headings" || missing "-$letter" "$page"
  grep -qxF -- "-$letter" <<<"$offered" || missing "-$letter" "the completion's offer"
  grep -qF -- "| \`-$letter\`" "$readme" || missing "-$letter" "the README's options table"
done

version=$("$varlofeed" --version | sed -n '1s/^varlofeed //p')
grep -q "^\.TH VARLOFEED 1 .*\"varlofeed $version\"" "$page" ||
  missing "version $version (from varlofeed --version)" "the .TH line of $page"

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page formats with warnings:" >&2; echo "$warnings" >&2; status=1; }
fi
exit "$status"
