#!/usr/bin/env bash
# Builds the Windows zip from a Windows build tree, checks what it holds (orbelin.exe needing no
# DLL beyond Windows' own, the README, ORBELIN.DOC, the licence, the example BBS), unpacks it into
# a folder with a space in its name and runs the program there under wine on the example it ships.
# Usage: windows_zip_test.sh CPACK BUILD_DIR VERSION WINE OBJDUMP.
# Exits 77 (skipped) where unzip or wine is not installed.
set -euo pipefail

cpack=$1
build_dir=$2
version=$3
wine=$4
objdump=$5

if ! command -v unzip >/dev/null || [[ ! -x $wine ]]; then
  echo "unzip or wine ($wine) not found: skipped"
  exit 77
fi
export WINEDEBUG=-all

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! (cd "$build_dir" && "$cpack" -G ZIP -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G ZIP failed"
fi
name=orbelintally-$version-windows-x86_64
zip=$scratch/out/$name.zip
[[ -f $zip ]] || fail "no $name.zip"

mkdir "$scratch/Orbelin Tally"
unzip -q "$zip" -d "$scratch/Orbelin Tally"
top="$scratch/Orbelin Tally/$name"
for file in orbelin.exe README.md ORBELIN.DOC LICENSE examples/bbs/ORBELIN.CFG \
  examples/bbs/SPITFIRE/CALLERS.LOG; do
  [[ -f "$top/$file" ]] || fail "the zip holds no $file"
done
[[ -d "$top/examples/bbs/BULLETIN" ]] || fail "the zip holds no bulletin folder"
[[ ! -e "$top/examples/bbs/ORBELIN.BBS" ]] || fail "the zip holds a run's outputs"

if command -v "$objdump" >/dev/null; then
  dlls=$("$objdump" -p "$top/orbelin.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
  while read -r dll; do
    case ${dll^^} in
      KERNEL32.DLL | USER32.DLL | SHELL32.DLL | MSVCRT.DLL | ADVAPI32.DLL) ;;
      *) fail "orbelin.exe needs $dll, which Windows does not have" ;;
    esac
  done <<<"$dlls"
fi

# Run as a sysop runs it: in the BBS folder, the program beside it.
(cd "$top/examples/bbs" && "$wine" ../../orbelin.exe </dev/null >"$scratch/run.out" 2>&1) ||
  fail "the run ended with status $?"
[[ ! -s "$scratch/run.out" ]] || fail "the run printed: $(cat "$scratch/run.out")"
for file in ORBELIN.BBS ORBELIN.SOP BULLETIN/STATS.BBS BULLETIN/STATS.CLR; do
  [[ -s "$top/examples/bbs/$file" ]] || fail "the run wrote no $file"
done
echo "the zip unpacks and runs the example"
