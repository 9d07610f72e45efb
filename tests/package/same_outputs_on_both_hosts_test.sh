#!/usr/bin/env bash
# The Linux and the Windows builds write the same files byte for byte: the example BBS run by
# each, from a folder with a space in its name, gives the same ORBELIN.BBS, ORBELIN.SOP, plain
# and colour bulletins, web page and JSON document.
# Usage: same_outputs_on_both_hosts_test.sh SOURCE_DIR LINUX_PROGRAM WINDOWS_PROGRAM WINE.
# Exits 77 (skipped) where wine or the Linux program is missing.
set -euo pipefail

source_dir=$1
linux_program=$2
windows_program=$3
wine=$4

if [[ ! -x $wine || ! -x $linux_program ]]; then
  echo "wine ($wine) or the Linux program ($linux_program) not found: skipped"
  exit 77
fi
export WINEDEBUG=-all
linux_program=$(realpath "$linux_program")
windows_program=$(realpath "$windows_program")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the example in HOST/Example BBS: the plain run, then --html and --json.
run_example() {
  local host=$1
  shift
  local bbs="$scratch/$host/Example BBS"
  mkdir -p "$scratch/$host"
  cp -r "$source_dir/examples/bbs" "$bbs"
  (cd "$bbs" && "$@" </dev/null >"../run.out" 2>"../run.err" &&
    "$@" --html STATS.HTM </dev/null >/dev/null 2>>"../run.err" &&
    "$@" --json </dev/null >"../run.json" 2>>"../run.err")
  if [[ -s "$scratch/$host/run.out" || -s "$scratch/$host/run.err" ]]; then
    echo "FAIL: the $host run printed:" >&2
    cat "$scratch/$host/run.out" "$scratch/$host/run.err" >&2
    exit 1
  fi
}

run_example linux "$linux_program"
run_example windows "$wine" "$windows_program"

status=0
for file in "Example BBS/ORBELIN.BBS" "Example BBS/ORBELIN.SOP" "Example BBS/BULLETIN/STATS.BBS" \
  "Example BBS/BULLETIN/STATS.CLR" "Example BBS/STATS.HTM" run.json; do
  if cmp "$scratch/linux/$file" "$scratch/windows/$file"; then
    echo "same: $file ($(wc -c <"$scratch/linux/$file") bytes)"
  else
    status=1
  fi
done
exit $status
