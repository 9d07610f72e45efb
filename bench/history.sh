#!/usr/bin/env bash
# What a history of runs costs a run: the program on the bundled example BBS without a history,
# then with a history of a year and of ten years of hourly records (8,760 and 87,600 lines),
# each round on a fresh copy of the history (so that every run appends to the same file), over
# several rounds in a rotating order. Prints the median wall time of each and its difference to
# the run without a history, and checks that each run appended exactly one record.
#
#   bench/history.sh [-r ROUNDS] [-b BUILD_DIR] [-w SCRATCH_DIR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=21
build=build
scratch_parent=${TMPDIR:-/tmp}

while getopts "r:b:w:h" option; do
  case $option in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    w) scratch_parent=$OPTARG ;;
    *) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

program=$(cd "$build" && pwd)/orbelin
scratch=$(mktemp -d "$scratch_parent/orbelin-history-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/../examples/bbs" "$scratch/bbs"
cd "$scratch/bbs"

# A history of `1` hourly records ending an hour ago, as the program writes them.
make_history() {
  "$program" --history=seed.csv >/dev/null </dev/null
  awk -v count="$1" -v now="$(date +%s)" 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
    NR == 1 { print; next }
    NR == 2 {
      sub(/^[^,]*/, "", $0)
      for (i = count; i >= 1; --i) print strftime("%Y-%m-%dT%H:%M:%S+00:00", now - i * 3600, 1) $0
    }' seed.csv >"$2"
  rm seed.csv
}
make_history 8760 year.csv
make_history 87600 decade.csv

# Milliseconds of one run, with the history `1` ("none" for none).
run_once() {
  local arguments=()
  if [[ $1 != none ]]; then
    cp "$1.csv" run.csv
    arguments=(--history=run.csv)
  fi
  local start end
  start=$(date +%s%N)
  "$program" "${arguments[@]}" >/dev/null </dev/null
  end=$(date +%s%N)
  if [[ $1 != none && $(($(wc -l <run.csv) - $(wc -l <"$1.csv"))) != 1 ]]; then
    echo "history.sh: the run with $1 did not append one record" >&2
    exit 1
  fi
  echo "scale=3; ($end - $start) / 1000000" | bc
}

declare -A times
cases=(none year decade)
for ((round = 0; round < rounds; ++round)); do
  for ((i = 0; i < ${#cases[@]}; ++i)); do
    name=${cases[(i + round) % ${#cases[@]}]}
    times[$name]+="$(run_once "$name") "
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median "${times[none]}")
printf '%-28s %10s %10s\n' "history" "median ms" "+ms"
for name in "${cases[@]}"; do
  m=$(median "${times[$name]}")
  case $name in
    none) label="none" ;;
    year) label="a year (8,760 records)" ;;
    decade) label="ten years (87,600 records)" ;;
  esac
  printf '%-28s %10s %10s\n' "$label" "$m" "$(echo "$m - $base" | bc)"
done
