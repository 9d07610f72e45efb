#!/usr/bin/env bash
# Brings what the documents show of the built program up to date with it, in one go: the
# addresses of the stops the README quotes (the missing bulletin folder, the full disk, the JSON
# error document), which follow the source lines of the failing statements, and the pictures of
# docs/images (tools/render_docs_images.sh), of which failure.png shows the first of them.
# With --check it changes nothing and fails, naming each document that differs from what the
# build gives; CI runs it so, and a change that moves an address is mended by running it plainly.
# Usage: tools/update_docs.sh [--check] [BUILD_DIR]   (default: build).
set -euo pipefail

check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi
source "$(dirname "$0")/example_bbs.sh"
trap 'rm -rf "$scratch"' EXIT

# The address of the stop that a run in BBS_DIR with the given arguments makes.
stop_address() {
  local bbs=$1
  shift
  local output
  output=$(cd "$bbs" && "$program" "$@" </dev/null 2>/dev/null) && {
    echo "the run in $bbs did not stop" >&2
    exit 1
  }
  grep -o '1F00:[0-9A-F]\{4\}' <<<"$output" | head -n 1
}

bbs=$(fresh_bbs no-bulletin-folder)
rm -r "$bbs/BULLETIN"
missing_folder=$(stop_address "$bbs")
bbs=$(fresh_bbs disk-full)
ln -s /dev/full "$bbs/ORBELIN.BBS"
disk_full=$(stop_address "$bbs")
bbs=$(fresh_bbs json)
printf 'NOSUCH\r\nBULLETIN\r\nSTATS\r\nThe Example BBS\r\nJane\r\nDoe\r\n' >"$bbs/ORBELIN.CFG"
json=$(stop_address "$bbs" --json)

# The README with each quoted address replaced; each text before an address stands once.
readme=$scratch/README.md
cp "$source_dir/README.md" "$readme"
quote() {
  local before=$1 address=$2
  [[ $(grep -cF -- "$before" "$readme") == 1 ]] ||
    { echo "README.md does not quote \"$before\" exactly once" >&2; exit 1; }
  sed -i -E "s/(${before//\"/\\\"})1F00:[0-9A-F]{4}/\\1$address/" "$readme"
}
quote 'Path not found in module ORBELIN  at address ' "$missing_folder"
quote 'Disk full in module ORBELIN  at address ' "$disk_full"
quote '"address": "' "$json"

if ! $check; then
  cp "$readme" "$source_dir/README.md"
  "$source_dir/tools/render_docs_images.sh" "$build_dir"
  echo "README.md: $missing_folder (missing folder), $disk_full (disk full), $json (JSON)"
  exit 0
fi

mkdir "$scratch/images"
"$source_dir/tools/render_docs_images.sh" "$build_dir" "$scratch/images" >/dev/null
stale=()
cmp -s "$readme" "$source_dir/README.md" || stale+=(README.md)
for image in "$scratch"/images/*.png; do
  cmp -s "$image" "$source_dir/docs/images/$(basename "$image")" ||
    stale+=("docs/images/$(basename "$image")")
done
if ((${#stale[@]})); then
  echo "not what this build gives: ${stale[*]}; run tools/update_docs.sh and commit them" >&2
  exit 1
fi
echo "README.md's addresses and docs/images are what this build gives"
