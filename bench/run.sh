#!/usr/bin/env bash
# Whole-program benchmark: runs the built program on generated callers logs, as a sysop runs it
# (in the BBS tree, no arguments, standard input from /dev/null), side by side with `wc -l` and
# a one-pass awk program that computes the same nineteen counts, interleaved over several
# rounds on a page-cached log. Prints medians, MB/s (10^6 bytes a second), the ratios
# program / wc -l and awk / program and the program's peak RSS, and checks that lines 3 to 21
# of ORBELIN.SOP hold the awk program's counts. Exits 1 when a check fails.
#
#   bench/run.sh [-s "64M 256M 1G"] [-k "realistic hostile"] [-r ROUNDS] [-b BUILD_DIR]
#                [-d SEED] [-w SCRATCH_DIR] [-K]
#
# BUILD_DIR (default build) must hold orbelin and generate_log, e.g. from
#   cmake -S . -B build -G Ninja -DORBELIN_BENCH=ON && cmake --build build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sizes="64M 256M 1G"
shapes="realistic hostile"
rounds=5
build=build
seed=1993
scratch_parent=${TMPDIR:-/tmp}
keep=0

usage() {
  sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while getopts "s:k:r:b:d:w:Kh" option; do
  case $option in
    s) sizes=$OPTARG ;;
    k) shapes=$OPTARG ;;
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    d) seed=$OPTARG ;;
    w) scratch_parent=$OPTARG ;;
    K) keep=1 ;;
    *) usage ;;
  esac
done

program=$(realpath "$build/orbelin")
generator=$(realpath "$build/generate_log")
for tool in "$program" "$generator"; do
  [[ -x $tool ]] || { echo "run.sh: $tool is missing; build with -DORBELIN_BENCH=ON" >&2; exit 2; }
done
awk_name=awk
command -v mawk > /dev/null && awk_name=mawk
awk_path=$(command -v "$awk_name")

scratch=$(mktemp -d "$scratch_parent/orbelin-bench.XXXXXX")
if (( keep )); then
  echo "scratch directory kept: $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi

# The BBS tree: the configuration in its top folder, the log in LOGS, the bulletins in BULLETIN.
bbs=$scratch/bbs
mkdir -p "$bbs/LOGS" "$bbs/BULLETIN"
printf '%s\r\n' LOGS BULLETIN STATS "BENCHMARK BBS" Bench Sysop > "$bbs/ORBELIN.CFG"
log=$bbs/LOGS/CALLERS.LOG

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds

# Runs one tool once; appends its wall time in microseconds to $scratch/<tool>.times.
time_tool() {
  local tool=$1 start end
  start=$(now)
  case $tool in
    program)
      (cd "$bbs" && /usr/bin/time -f %M -o "$scratch/rss.last" "$program" < /dev/null \
        > "$scratch/program.out" 2>&1) || true
      cat "$scratch/rss.last" >> "$scratch/program.rss"
      ;;
    wc) wc -l < "$log" > /dev/null ;;
    awk) "$awk_path" -f "$here/counts.awk" "$log" > "$scratch/awk.out" ;;
  esac
  end=$(now)
  echo $((end - start)) >> "$scratch/$tool.times"
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The printed form of a count: sign position, digits (7 significant digits in exponent form
# from 10,000,000 on), one blank.
number_text() {
  local n=$1 sign=" " digits exponent
  if (( n < 0 )); then sign="-"; n=$(( -n )); fi
  if (( n < 10000000 )); then echo "$sign$n "; return; fi
  digits=$n
  exponent=$(( ${#digits} - 1 ))
  local kept=${digits:0:7}
  if (( ${digits:7:1} >= 5 )); then kept=$(( kept + 1 )); fi
  if (( ${#kept} > 7 )); then kept=${kept:0:7}; exponent=$(( exponent + 1 )); fi
  kept=$(echo "$kept" | sed 's/0*$//')
  local body=${kept:0:1}
  (( ${#kept} > 1 )) && body="$body.${kept:1}"
  printf '%s%sE+%02d \n' "$sign" "$body" "$exponent"
}

check_numbers_file() {
  local sop=$bbs/ORBELIN.SOP expected actual
  [[ -f $sop ]] || { echo "missing ORBELIN.SOP (program said: $(head -c 200 "$scratch/program.out" | tr -d '\r\n'))"; return 1; }
  expected=$(while read -r n; do number_text "$n"; done < "$scratch/awk.out")
  actual=$(sed -n '3,21p' "$sop" | tr -d '\r')
  if [[ "$expected" == "$actual" ]]; then
    echo "ok"
  else
    echo "MISMATCH"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /' | head -40
    return 1
  fi
}

status=0
printf '%-9s %6s  %-8s %10s %9s\n' shape size tool "median s" "MB/s"
for shape in $shapes; do
  for size in $sizes; do
    rm -f "$log" "$scratch"/*.times "$scratch/program.rss" "$bbs/ORBELIN.SOP"
    "$generator" "$shape" "$size" "$log" "$seed"
    bytes=$(stat -c %s "$log")
    cat "$log" > /dev/null; cat "$log" > /dev/null  # into the page cache
    tools=(program wc awk)
    for (( round = 0; round < rounds; ++round )); do
      for (( i = 0; i < ${#tools[@]}; ++i )); do  # a different order in each round
        time_tool "${tools[(i + round) % ${#tools[@]}]}"
      done
    done
    declare -A seconds
    for tool in "${tools[@]}"; do
      micros=$(median "$scratch/$tool.times")
      seconds[$tool]=$(awk -v m="$micros" 'BEGIN { printf "%.3f", m / 1e6 }')
      label=$tool
      [[ $tool == program ]] && label=orbelin
      [[ $tool == wc ]] && label="wc -l"
      [[ $tool == awk ]] && label=$awk_name
      printf '%-9s %6s  %-8s %10s %9.1f\n' "$shape" "$size" "$label" "${seconds[$tool]}" \
        "$(awk -v b="$bytes" -v m="$micros" 'BEGIN { print b / m }')"
    done
    rss_kib=$(sort -n "$scratch/program.rss" | tail -1)
    check=$(check_numbers_file) || status=1
    awk -v p="${seconds[program]}" -v w="${seconds[wc]}" -v a="${seconds[awk]}" \
        -v rss="$rss_kib" -v name="$awk_name" -v check="$check" 'BEGIN {
      printf "          ratios: orbelin / wc -l = %.2f, %s / orbelin = %.2f; orbelin peak RSS %.1f MiB; ORBELIN.SOP: %s\n",
        (w > 0 ? p / w : 0), name, (p > 0 ? a / p : 0), rss / 1024, check
    }'
    unset seconds
  done
done
exit $status
