#!/usr/bin/env bash
# Renders the README's pictures into docs/images/ from the built program, with ansilove, the
# BBS world's renderer of ANSI art (8x16 VGA font, CGA colours):
#   panel.png     the console panel after a successful run on the example BBS
#   failure.png   the console after a run that stops on an error (a missing bulletin folder)
#   bulletin.png  the colour bulletin that run wrote, as a caller's ANSI terminal shows it
# The program runs in a private tmux server at 80x25; the screen is read back with
# `tmux capture-pane -p -e` and turned into the ANSI art ansilove reads (see screen_to_ansi).
# Usage: tools/render_docs_images.sh [BUILD_DIR [IMAGES_DIR]]   (default: build, docs/images).
# Needs tmux, ansilove and iconv (Debian: tmux ansilove libc-bin). tools/update_docs.sh runs it
# with the README's addresses, and CI runs that to compare.
set -euo pipefail

for tool in tmux ansilove iconv; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
source "$(dirname "$0")/example_bbs.sh"
images=${2:-$source_dir/docs/images}

socket=  # the tmux server of the current run, one for each run
tmux_run() { env LC_ALL=C.UTF-8 tmux -u -f /dev/null -S "$socket" "$@"; }
stop_server() { [[ -z $socket ]] || tmux_run kill-server 2>/dev/null || true; }
trap 'stop_server; rm -rf "$scratch"' EXIT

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
# Its standard error goes to BBS_DIR/errors rather than onto the screen: the line a stop writes
# there names the scratch folder, which differs from run to run, and the pictures must not.
start_program() {
  local bbs=$1
  stop_server
  socket=$scratch/$(basename "$bbs").sock
  tmux_run new-session -d -x 80 -y 25 -c "$bbs" \
    "sh -c '\"$program\" 2>errors; echo \$? > status.part; mv status.part status; exec sleep 600'"
}

capture() { tmux_run capture-pane -p -e -N; }
screen_shows() { capture | grep -q "$1"; }

# Turns a capture of the 80x25 screen (UTF-8 text, SGR changes only where colours change) into
# ANSI art as ansilove reads it: code page 437 bytes, ANSI.SYS colours (bright foregrounds as
# bold, which ansilove knows, rather than 90-97, which it does not; so a normal foreground also
# ends the bold, as tmux sends no reset between the two), and each row placed by
# cursor address, so a row of 80 columns never wraps onto the next. A blank at row 25, column 80
# makes the picture the whole screen.
screen_to_ansi() {
  iconv -f UTF-8 -t CP437 |
    sed -E $'s/\e\\[9([0-7])m/\e[1;3\\1m/g; s/\e\\[3([0-7])m/\e[22;3\\1m/g;
             s/\e\\[39m/\e[22;37m/g; s/\e\\[49m/\e[40m/g' |
    awk '{ printf "\033[%d;1H%s", NR, $0 } END { printf "\033[0m\033[25;80H " }'
}

# Renders the ANSI art file $1 into the PNG $2.
render() { ansilove -q -o "$2" "$1" >/dev/null; }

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
capture | screen_to_ansi >"$scratch/panel.ans"
render "$scratch/panel.ans" "$images/panel.png"
render "$bbs/BULLETIN/STATS.CLR" "$images/bulletin.png"

# A failure stop: the bulletin folder is missing; the report waits for a key.
bbs=$(fresh_bbs failure)
rm -r "$bbs/BULLETIN"
start_program "$bbs"
wait_for screen_shows "Hit any key to return to system"
capture | screen_to_ansi >"$scratch/failure.ans"
sleep 0.5  # keys typed before the prompt is ready do not count
tmux_run send-keys x
expect_status "$bbs" 76
render "$scratch/failure.ans" "$images/failure.png"

echo "wrote $images/panel.png, $images/failure.png and $images/bulletin.png"
