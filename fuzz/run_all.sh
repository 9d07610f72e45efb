#!/usr/bin/env bash
# Builds the fuzz targets with clang++ and runs every one for a bounded time, all at once, each
# from its committed seeds (fuzz/seeds/<target>, where findings are kept as regression cases) and
# seeds cut from the test fixtures. Fails when any target reports a finding.
#
#   fuzz/run_all.sh [seconds per target, default 60] [build directory, default build-fuzz]
#
# Corpora grow in <build>/fuzz/corpus/<target> and are reused by the next run; a finding is kept
# as <build>/fuzz/findings/<target>-crash-<hash> (add it to fuzz/seeds/<target> once fixed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}

# Line tables are all the debug information a finding's stack needs.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DORBELIN_FUZZ=ON -DORBELIN_TESTS=OFF -DORBELIN_WERROR=ON >/dev/null
cmake --build "$build" --parallel

work=$build/fuzz
fixtures=$root/tests/data
targets=()
for program in "$work"/*_fuzz; do
  name=$(basename "$program")
  targets+=("${name%_fuzz}")
done

# Seeds from the fixtures, fresh each run.
seeds=$work/fixture-seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{channel_reader,start_stamp,count_line,file_name}
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  # A buffer size byte and a read size byte, then the whole file.
  { printf '\x1f\x1f'; cat "$file"; } >"$seeds/channel_reader/fixture$n"
  case $(basename "$file") in
    CALLERS.LOG)
      awk 'BEGIN { RS = "\r\n" } NR == 1 { printf "%s", $0 > out; close(out) }' \
        out="$seeds/start_stamp/fixture$n" "$file"
      awk 'BEGIN { RS = "\r\n" } NR > 1 && !seen[$0]++ {
             f = sprintf("%s/fixture%d-%04d", dir, n, NR); printf "%s", $0 > f; close(f) }' \
        dir="$seeds/count_line" n="$n" "$file"
      ;;
    ORBELIN.CFG)
      awk 'BEGIN { RS = "\r\n" } NR <= 3 {
             f = sprintf("%s/fixture%d-%d", dir, n, NR); printf "%s", $0 > f; close(f) }' \
        dir="$seeds/file_name" n="$n" "$file"
      ;;
  esac
done < <(find "$fixtures" -type f \( -name 'CALLERS.LOG' -o -name 'ORBELIN.*' -o -name '*.BBS' \
                                     -o -name '*.CLR' \) -print0)

# Lines at and just beyond the longest a text can hold.
for length in 32767 32768; do
  { printf '\xc0\x3f'; head -c "$length" /dev/zero | tr '\0' 'x'; printf '\r\nx\r\n'; } \
    >"$seeds/channel_reader/line$length"
done

mkdir -p "$work/findings"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target"
  sources=("$root/fuzz/seeds/$target")
  [[ -d $seeds/$target ]] && sources+=("$seeds/$target")
  "$work/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/findings/$target-" \
    "$work/corpus/$target" "${sources[@]}" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" | tail -1 || true)
    echo "$target: clean. ${summary:-}"
  else
    failed=1
    echo "$target: FINDING (log $work/$target.log)"
    grep -E 'ERROR|rule broken|SUMMARY|Test unit written' "$work/$target.log" | head -20 || true
  fi
done
exit $failed
