#!/usr/bin/env bash
# The documentation against the built command:
# - every option the usage text lists is described in the manual page and
#   the README's options table, and offered by the bash completion;
# - the manual page carries the command's version and formats without a
#   warning;
# - the manual's examples run: the varlofeed part of each (what a pipe
#   hands to the client is left out), on copies of the bundled sample set;
# - what the manual page and the modern part of the usage text say the
#   command does, it does: each claim is a phrase of theirs, then a run
#   whose status, output or messages show it.
#
#   documentation_test.sh VARLOFEED SOURCE_DIR
set -euo pipefail
varlofeed=$(realpath "$1")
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

# The sets the examples name, each a copy of the bundled sample (fields
# NAME, CODE, OWNERS, AREA with decimals, RATIO, SURVEYED, BUILT; 4 polygons).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varlofeed-documentation.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for set in parcels north south; do
  for member in shp shx dbf; do cp "$source_dir/examples/sample.$member" "$scratch/$set.$member"; done
done
(cd "$scratch" && zip -q parcels.zip parcels.shp parcels.shx parcels.dbf)

# The examples, roff undone: \- is a hyphen, \e a backslash that continues
# the line. Lines of the client (mariadb, mysql) and direct loads
# (--database) need a server: left out.
examples=$(sed -n '/^\.EX$/,/^\.EE$/p' "$page" | grep -v '^\.E[XE]$' | sed -e 's/\\-/-/g' -e 's/\\e/\\/g' |
  sed -e ':join' -e '/\\$/{N;s/\\\n *//;b join' -e '}')
ran=0
while IFS= read -r example; do
  [[ $example == varlofeed\ * && $example != *--database=* ]] || continue
  command=${example%% | *}
  failed=false
  (cd "$scratch" && eval "\"\$varlofeed\" ${command#varlofeed }" >example.out 2>example.err) || failed=true
  # Its output goes to standard output, or to the file of -o.
  [ -s "$scratch/example.out" ] || [[ $command == *" -o "* ]] || failed=true
  if $failed; then
    echo "the manual's example \`$command' failed:" >&2
    cat "$scratch/example.err" >&2
    status=1
  fi
  ran=$((ran + 1))
done <<<"$examples"
[ "$ran" -ge 5 ] || { echo "ran only $ran of the manual's examples" >&2; status=1; }

# The claims. `says page|help PHRASE' finds the phrase in the manual page as
# it reads (blanks squeezed) or in the usage text; `run ARGS' runs the
# command in the scratch folder; the expect_ functions test that run.
if command -v man >/dev/null; then
  page_text=$(LC_ALL=C.UTF-8 MANWIDTH=2000 man -l "$page" 2>/dev/null | col -b | tr -s ' \t\n' '   ')
else
  page_text=""
fi
usage_text=$(tr -s ' \n' '  ' <<<"$usage")
says() {
  local text=$page_text
  [ "$1" = help ] && text=$usage_text
  [ "$1" = page ] && [ -z "$page_text" ] && return 0  # no man to read the page
  grep -qF -- "$2" <<<"$text" || missing "\"$2\"" "$([ "$1" = help ] && echo "the usage text" || echo "$page")"
}
run() {
  last=("$@")
  last_status=0
  (cd "$scratch" && "$varlofeed" "$@" >run.out 2>run.err) || last_status=$?
}
expect_status() {
  [ "$last_status" = "$1" ] ||
    { echo "varlofeed ${last[*]} ended with status $last_status, the documentation says $1" >&2; status=1; }
}
expect_out() {
  grep -qF -- "$1" "$scratch/run.out" ||
    { echo "varlofeed ${last[*]} wrote no \"$1\" on standard output" >&2; status=1; }
}
expect_no_out() {
  [ ! -s "$scratch/run.out" ] || { echo "varlofeed ${last[*]} wrote on standard output" >&2; status=1; }
}
expect_err() {
  grep -qE -- "$1" "$scratch/run.err" ||
    { echo "varlofeed ${last[*]} wrote no line matching \"$1\" on standard error:" >&2; cat "$scratch/run.err" >&2; status=1; }
}

# Geometries: exact binary, or exact text with --wkt.
says page "through ST_GeomFromWKB(x'...', srid); with --wkt through ST_GeomFromText('...', srid)"
says help "exact geometries (ST_GeomFromWKB) with SRID"
run --modern parcels
expect_status 0
expect_out "ST_GeomFromWKB(x'"
run --modern --wkt parcels
expect_out "ST_GeomFromText('"

# Column types.
says page "C → VARCHAR(n), n characters as the field declares"
says page "N with decimals and F → DECIMAL(w,d)"
says page "D → DATE; L → BOOLEAN"
says help "typed nullable columns (VARCHAR, DECIMAL, DATE...)"
run --modern -n parcels
expect_out '`NAME`               VARCHAR(24),'
expect_out '`AREA`               DECIMAL('
expect_out '`SURVEYED`           DATE,'
expect_out '`BUILT`              BOOLEAN,'

# The staging table and its swap.
says page "into a staging table of the run's own"
says help "the rows go into a staging table that replaces the table only when every record was read"
run --modern parcels
expect_out 'CREATE TABLE `parcels__load_'
expect_out 'RENAME TABLE `parcels` TO `parcels__old_'

# Zip archives: the set inside, the table named after it.
says page "A file argument may also be a zip archive holding a set"
says help "A <shapefile> may be a zip archive holding a set"
run --modern parcels.zip
expect_status 0
expect_out 'CREATE TABLE `parcels__load_'

# Warnings name records from 1 (the sample's first CODE made invalid:
# CODE starts at byte 1 + 24 of the first record, after a 257-byte header).
says page "Warnings name a record counted from 1"
cp "$scratch/parcels.shp" "$scratch/bad.shp"
cp "$scratch/parcels.shx" "$scratch/bad.shx"
cp "$scratch/parcels.dbf" "$scratch/bad.dbf"
printf 'x' | dd of="$scratch/bad.dbf" bs=1 seek=$((257 + 1 + 24 + 2)) conv=notrunc status=none
run --modern bad
expect_status 0
expect_err "^Record 1, field CODE: 'x01' is not a valid number; written as NULL\.$"

# The progress ends with a line that stays.
says page "the run ends with a line that stays: the records written, the time they took and the rate"
run --modern --progress parcels
expect_err '^varlofeed: 4 records in [0-9]+\.[0-9] s'

# Exit statuses.
says page "In the default output the sets before it were written completely."
run parcels nowhere
expect_status 3
expect_out 'INSERT INTO `parcels`'
says page "With --modern every set is opened before any output, so nothing is written."
says help "3 a set could not be opened (with --modern nothing is written)"
run --modern parcels nowhere
expect_status 3
expect_no_out
says page "an option of --modern without it, or a bad value for one"
run --srid=4326 parcels
expect_status 1
run --modern --srid=x parcels
expect_status 1
says help "1 command line refused"
run --no-such-option parcels
expect_status 1
run --help
expect_status 0
exit "$status"
