#!/usr/bin/env bash
# The Linux and the Windows builds leave the same panel on an 80x25 terminal: the example BBS run
# by each in a private tmux server (the Windows one under wine, whose console draws in the Unix
# terminal), the screens compared cell for cell, characters and colours, and the cursor where
# each run left it. Wine writes the console's black background as the terminal's default one,
# so black and default backgrounds count as one.
# Usage: same_panel_on_both_hosts_test.sh SOURCE_DIR LINUX_PROGRAM WINDOWS_PROGRAM WINE.
# Exits 77 (skipped) where wine, tmux or the Linux program is missing.
set -euo pipefail

source_dir=$1
linux_program=$2
windows_program=$3
wine=$4

if [[ ! -x $wine || ! -x $linux_program ]] || ! command -v tmux >/dev/null; then
  echo "wine ($wine), tmux or the Linux program ($linux_program) not found: skipped"
  exit 77
fi
linux_program=$(realpath "$linux_program")
windows_program=$(realpath "$windows_program")

scratch=$(mktemp -d)
socket="$scratch/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

# Runs the example in HOST's tree in a window of its own; the window stays after the run.
start_run() {
  local host=$1
  shift
  cp -r "$source_dir/examples/bbs" "$scratch/$host"
  local command
  printf -v command '%q ' "$@"
  tmux -S "$socket" new-session -d -s "$host" -x 80 -y 25 \
    "cd $(printf %q "$scratch/$host") && TERM=xterm-256color WINEDEBUG=-all $command 2>/dev/null; \
     tmux -S $(printf %q "$socket") wait-for -S $host-done; sleep 600"
}

# The screen with its colours, the two black backgrounds made one, and the cursor.
screen_of() {
  local host=$1
  if ! timeout 120 tmux -S "$socket" wait-for "$host-done"; then
    echo "FAIL: the $host run did not end" >&2
    exit 1
  fi
  tmux -S "$socket" capture-pane -p -e -t "$host" | sed 's/\x1b\[4[09]m//g' >"$scratch/$host.screen"
  tmux -S "$socket" display -p -t "$host" 'cursor at row #{cursor_y}, column #{cursor_x}' \
    >>"$scratch/$host.screen"
}

tmux -S "$socket" new-session -d -s keep -x 80 -y 25 "sleep 600"
start_run linux "$linux_program"
start_run windows "$wine" "$windows_program"
screen_of linux
screen_of windows

if ! diff -u "$scratch/linux.screen" "$scratch/windows.screen" | cat -v; then
  echo "FAIL: the panels differ (- Linux, + Windows under wine)" >&2
  exit 1
fi
if ! grep -q 'Making COLOR & NON-COLOR BULLETINS' "$scratch/linux.screen"; then
  echo "FAIL: no panel on the screen:" >&2
  cat -v "$scratch/linux.screen" >&2
  exit 1
fi
echo "same panel: $(grep -c . "$scratch/linux.screen") rows with text, $(tail -1 "$scratch/linux.screen")"
