#!/usr/bin/env bash
# Whole-program benchmark: runs the built program on generated callers logs, as a sysop runs it
# (in the BBS tree, standard input from /dev/null; with --threads=N at each thread count when the
# program has that option, else once with no arguments, its own choice of threads), and its log
# phase alone (scan_log) at each thread count, side by side with `wc -l` and a one-pass awk
# program that computes the same nineteen counts, interleaved over several rounds on a
# page-cached log.
# Prints medians, MB/s (10^6 bytes a second), each one's ratio to wc -l and peak RSS, and checks
# that lines 3 to 21 of ORBELIN.SOP and every scan_log run hold the awk program's counts (for
# join10, whose joined lines awk does not see, the counts of the one-thread scan). Exits 1 when
# a check fails.
#
#   bench/run.sh [-s "64M 256M 1G"] [-k "realistic hostile nul10 lf10 join10 nul90"]
#                [-t "1 2 4 8"] [-r ROUNDS] [-b BUILD_DIR] [-d SEED] [-w SCRATCH_DIR] [-K]
#
# BUILD_DIR (default build) must hold orbelin and generate_log, e.g. from
#   cmake -S . -B build -G Ninja -DORBELIN_BENCH=ON && cmake --build build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sizes="64M 256M 1G"
shapes="realistic hostile nul10 lf10 join10 nul90"
thread_counts="1 2 4 8"
rounds=5
build=build
seed=1993
scratch_parent=${TMPDIR:-/tmp}
keep=0

usage() {
  sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while getopts "s:k:t:r:b:d:w:Kh" option; do
  case $option in
    s) sizes=$OPTARG ;;
    t) thread_counts=$OPTARG ;;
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
scanner=$(realpath "$build/scan_log")
for tool in "$program" "$generator" "$scanner"; do
  [[ -x $tool ]] || { echo "run.sh: $tool is missing; build with -DORBELIN_BENCH=ON" >&2; exit 2; }
done
# The program's thread option, where it has one (its help text names it).
program_runs=(program)
if grep -qa -- '--threads=N' "$program"; then
  program_runs=()
  for n in $thread_counts; do program_runs+=("program$n"); done
fi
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

# Runs one tool once; appends its wall time in microseconds to $scratch/<tool>.times (and its
# peak RSS in KiB to $scratch/<tool>.rss). programN is the program with --threads=N, scanN
# scan_log on N threads.
time_tool() {
  local tool=$1 start end
  start=$(now)
  case $tool in
    program*)
      local options=()
      [[ $tool != program ]] && options=("--threads=${tool#program}")
      (cd "$bbs" && /usr/bin/time -f %M -o "$scratch/rss.last" "$program" "${options[@]}" \
        < /dev/null > "$scratch/program.out" 2>&1) || true
      cat "$scratch/rss.last" >> "$scratch/$tool.rss"
      ;;
    scan*)
      (cd "$bbs" && /usr/bin/time -f %M -o "$scratch/rss.last" "$scanner" LOGS "${tool#scan}" \
        > "$scratch/$tool.out" 2>&1) || true
      cat "$scratch/rss.last" >> "$scratch/$tool.rss"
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

# Whether the program's numbers file and every scan_log output hold the expected counts.
check_counts() {
  local expected=$1 sop=$bbs/ORBELIN.SOP actual tool
  [[ -f $sop ]] || { echo "missing ORBELIN.SOP (program said: $(head -c 200 "$scratch/program.out" | tr -d '\r\n'))"; return 1; }
  actual=$(sed -n '3,21p' "$sop" | tr -d '\r')
  if [[ "$(while read -r n; do number_text "$n"; done < "$expected")" != "$actual" ]]; then
    echo "MISMATCH in ORBELIN.SOP"
    return 1
  fi
  for tool in "${scans[@]}"; do
    if ! cmp -s "$expected" "$scratch/$tool.out"; then
      echo "MISMATCH in $tool: $(head -c 200 "$scratch/$tool.out" | tr '\n' ' ')"
      return 1
    fi
  done
  echo "ok"
}

status=0
printf '%-9s %6s  %-9s %10s %9s %7s %9s\n' shape size tool "median s" "MB/s" "/ wc -l" "RSS MiB"
for shape in $shapes; do
  for size in $sizes; do
    rm -f "$log" "$scratch"/*.times "$scratch"/*.rss "$scratch"/*.out "$bbs/ORBELIN.SOP"
    "$generator" "$shape" "$size" "$log" "$seed"
    bytes=$(stat -c %s "$log")
    cat "$log" > /dev/null; cat "$log" > /dev/null  # into the page cache
    scans=()
    for n in $thread_counts; do scans+=("scan$n"); done
    tools=(wc "${program_runs[@]}" "${scans[@]}")
    # awk cuts lines at every CR, so it sees join10's joined lines apart.
    [[ $shape != join10 ]] && tools+=(awk)
    for (( round = 0; round < rounds; ++round )); do
      for (( i = 0; i < ${#tools[@]}; ++i )); do  # a different order in each round
        time_tool "${tools[(i + round) % ${#tools[@]}]}"
      done
    done
    wc_micros=$(median "$scratch/wc.times")
    for tool in "${tools[@]}"; do
      micros=$(median "$scratch/$tool.times")
      label=$tool
      [[ $tool == program ]] && label=orbelin
      [[ $tool == program?* ]] && label="orb ${tool#program} thr"
      [[ $tool == wc ]] && label="wc -l"
      [[ $tool == awk ]] && label=$awk_name
      [[ $tool == scan* ]] && label="${tool#scan} thr"
      rss=-
      [[ -f $scratch/$tool.rss ]] && rss=$(sort -n "$scratch/$tool.rss" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')
      awk -v shape="$shape" -v size="$size" -v label="$label" -v b="$bytes" -v m="$micros" \
          -v w="$wc_micros" -v rss="$rss" 'BEGIN {
        printf "%-9s %6s  %-9s %10.3f %9.1f %7.2f %9s\n", shape, size, label, m / 1e6, b / m, m / w, rss
      }'
    done
    expected=$scratch/awk.out
    [[ $shape == join10 ]] && expected=$scratch/${scans[0]}.out
    check=$(check_counts "$expected") || status=1
    echo "          counts: $check"
  done
done
exit $status
