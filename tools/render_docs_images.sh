#!/usr/bin/env bash
# Renders the README's pictures into docs/images/ from the built program:
#   panel.svg     the console panel after a successful run on the example BBS
#   failure.svg   the console after a run that stops on an error (a missing bulletin folder)
#   bulletin.svg  the colour bulletin that run wrote, as a caller's ANSI terminal shows it
# The program runs in a private tmux server at 80x25; the screen is read back with
# `tmux capture-pane -p -e` and turned into SVG by tools/ansi_to_svg.py.
# Usage: tools/render_docs_images.sh [BUILD_DIR]   (default: build). Needs tmux and python3.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
program=$build_dir/orbelin
images=$source_dir/docs/images
render=$source_dir/tools/ansi_to_svg.py

[[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

scratch=$(mktemp -d)
socket=  # the tmux server of the current run, one for each run
tmux_run() { env LC_ALL=C.UTF-8 tmux -u -f /dev/null -S "$socket" "$@"; }
stop_server() { [[ -z $socket ]] || tmux_run kill-server 2>/dev/null || true; }
trap 'stop_server; rm -rf "$scratch"' EXIT

# A fresh copy of the example BBS, without the outputs of an earlier run in the source tree.
fresh_bbs() {
  local bbs=$scratch/$1
  cp -r "$source_dir/examples/bbs" "$bbs"
  rm -f "$bbs"/ORBELIN.BBS "$bbs"/ORBELIN.SOP "$bbs"/BULLETIN/*.BBS "$bbs"/BULLETIN/*.CLR
  echo "$bbs"
}

# Waits up to ten seconds for a condition (a command).
wait_for() {
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

# Starts the program in BBS_DIR on a new 80x25 screen; its exit status lands in BBS_DIR/status.
start_program() {
  local bbs=$1
  stop_server
  socket=$scratch/$(basename "$bbs").sock
  tmux_run new-session -d -x 80 -y 25 -c "$bbs" \
    "sh -c '\"$program\"; echo \$? > status.part; mv status.part status; exec sleep 600'"
}

capture() { tmux_run capture-pane -p -e -N; }
screen_shows() { capture | grep -q "$1"; }

expect_status() {
  local bbs=$1 expected=$2
  wait_for test -f "$bbs/status"
  local status
  status=$(cat "$bbs/status")
  [[ $status == "$expected" ]] || { echo "the program exited $status, not $expected" >&2; exit 1; }
}

mkdir -p "$images"

# A successful run: the panel keeps its last status line; the bulletins are written.
bbs=$(fresh_bbs good)
start_program "$bbs"
expect_status "$bbs" 0
capture >"$scratch/panel.ans"
python3 "$render" "$scratch/panel.ans" "$images/panel.svg"
python3 "$render" "$bbs/BULLETIN/STATS.CLR" "$images/bulletin.svg"

# A failure stop: the bulletin folder is missing; the report waits for a key.
bbs=$(fresh_bbs failure)
rm -r "$bbs/BULLETIN"
start_program "$bbs"
wait_for screen_shows "Hit any key to return to system"
capture >"$scratch/failure.ans"
sleep 0.5  # keys typed before the prompt is ready do not count
tmux_run send-keys x
expect_status "$bbs" 76
python3 "$render" "$scratch/failure.ans" "$images/failure.svg"

echo "wrote $images/panel.svg, $images/failure.svg and $images/bulletin.svg"
