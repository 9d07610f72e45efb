#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks its control fields and contents, has lintian
# check it against the distribution's policy, unpacks it into a scratch root and runs the
# installed program on a copy of the example BBS it ships.
# Usage: debian_package_test.sh CPACK SOURCE_DIR BUILD_DIR VERSION.
# Exits 77 (skipped) where dpkg-deb is not installed, and where lintian is not installed once
# every other check has passed.
set -euo pipefail

cpack=$1
source_dir=$2
build_dir=$3
version=$4

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb not found: skipped"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# -B keeps cpack's staging area and the package out of the build tree.
if ! (cd "$build_dir" && "$cpack" -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
fi
debs=("$scratch"/out/orbelintally_"$version"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single orbelintally_${version}_*.deb in $(ls "$scratch/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == orbelintally ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Description) ]] || fail "no Description"
[[ $(field Maintainer) =~ ^[^\<\>]+\ \<[^@\<\>\ ]+@[^@\<\>\ ]+\>$ ]] ||
  fail "Maintainer is not 'Name <address>': $(field Maintainer)"

# The dependencies are those dpkg-shlibdeps finds for the program: the C and C++ runtime, and the
# sanitizer runtimes in a sanitizer build.
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends: $depends"
IFS=',' read -ra dependencies <<<"$depends"
for dependency in "${dependencies[@]}"; do
  name=$(awk '{print $1}' <<<"$dependency")
  [[ $name =~ ^(libc6|libgcc-s1|libstdc\+\+6|libasan[0-9]+|libubsan[0-9]+)$ ]] ||
    fail "unexpected dependency $name in: $depends"
done

# Exactly these files, and no output of a run made in the source tree's example.
expected_files=(
  ./usr/bin/orbelin
  ./usr/lib/systemd/system/orbelin@.service
  ./usr/lib/systemd/system/orbelin@.timer
  ./usr/share/doc/orbelintally/ORBELIN.DOC
  ./usr/share/doc/orbelintally/README.md
  ./usr/share/doc/orbelintally/changelog.gz
  ./usr/share/doc/orbelintally/copyright
  ./usr/share/doc/orbelintally/docs/images/bulletin-page.png
  ./usr/share/doc/orbelintally/docs/images/bulletin.png
  ./usr/share/doc/orbelintally/docs/images/failure.png
  ./usr/share/doc/orbelintally/docs/images/panel.png
  ./usr/share/doc/orbelintally/examples/bbs/ORBELIN.CFG
  ./usr/share/doc/orbelintally/examples/bbs/ORBELIN.DOC
  ./usr/share/doc/orbelintally/examples/bbs/SPITFIRE/CALLERS.LOG
  ./usr/share/lintian/overrides/orbelintally
  ./usr/share/man/man1/orbelin.1.gz
)
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
expected=$(printf '%s\n' "${expected_files[@]}" | sort)
[[ $files == "$expected" ]] || fail "package files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

root=$scratch/root
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/orbelintally
[[ -x $root/usr/bin/orbelin ]] || fail "usr/bin/orbelin is not executable"
gzip -dc "$root/usr/share/man/man1/orbelin.1.gz" | cmp "$source_dir/docs/orbelin.1" - ||
  fail "manual page differs"
gzip -dc "$doc/changelog.gz" | cmp "$source_dir/packaging/changelog" - || fail "changelog differs"
# Compressed reproducibly: no file name and no time stamp in the gzip header (flags and MTIME 0).
for compressed in "$root/usr/share/man/man1/orbelin.1.gz" "$doc/changelog.gz"; do
  [[ $(od -An -tx1 -j3 -N5 "$compressed" | tr -d ' ') == 0000000000 ]] ||
    fail "$compressed carries a name or time stamp"
done
# The machine-readable copyright file carries the licence of LICENSE, word for word.
[[ $(head -n1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "copyright is not in the machine-readable format"
tail -n +5 "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /' >"$scratch/licence"
[[ $(cat "$doc/copyright") == *"$(cat "$scratch/licence")"* ]] ||
  fail "copyright does not carry the text of LICENSE"
[[ -d $doc/examples/bbs/BULLETIN ]] || fail "example has no BULLETIN directory"

# A sysop's first run: copy the example and run the installed program in the copy.
bbs=$scratch/bbs
cp -r "$doc/examples/bbs" "$bbs"
status=0
(cd "$bbs" && "$root/usr/bin/orbelin" </dev/null >"$scratch/stdout") || status=$?
[[ $status -eq 0 ]] || fail "exit status $status, output:"$'\n'"$(cat "$scratch/stdout")"

# The run only reads the configuration and the callers log.
cmp "$doc/examples/bbs/ORBELIN.CFG" "$bbs/ORBELIN.CFG" || fail "ORBELIN.CFG was changed"
cmp "$doc/examples/bbs/SPITFIRE/CALLERS.LOG" "$bbs/SPITFIRE/CALLERS.LOG" ||
  fail "CALLERS.LOG was changed"

# The files the run writes, each with its number of CR LF lines.
expected_outputs=("ORBELIN.BBS 25" "ORBELIN.SOP 21" "BULLETIN/STATS.BBS 23" "BULLETIN/STATS.CLR 24")
for output in "${expected_outputs[@]}"; do
  read -r path lines <<<"$output"
  [[ -f $bbs/$path ]] || fail "$path was not written"
  count=$(grep -c $'\r$' "$bbs/$path" || true)
  [[ $count -eq $lines ]] || fail "$path has $count CR LF lines, expected $lines"
done

# The timer and its service: systemd's own check passes on both, with the command the service
# names found where the package puts it, and nothing enables them.
units=$root/usr/lib/systemd/system
grep -qx 'ExecStart=orbelin -C %f' "$units/orbelin@.service" || fail "orbelin@.service runs no 'orbelin -C %f'"
if command -v systemd-analyze >/dev/null; then
  mkdir "$scratch/units"
  sed "s|^ExecStart=orbelin |ExecStart=$root/usr/bin/orbelin |" "$units/orbelin@.service" >"$scratch/units/orbelin@.service"
  cp "$units/orbelin@.timer" "$scratch/units/"
  # It reports a key it does not know and still exits 0: any word from it fails the test.
  status=0
  systemd-analyze verify --man=no "$scratch/units/orbelin@.service" "$scratch/units/orbelin@.timer" \
    >"$scratch/verify" 2>&1 || status=$?
  [[ $status -eq 0 && ! -s $scratch/verify ]] ||
    fail "systemd-analyze verify on the units (status $status):"$'\n'"$(cat "$scratch/verify")"
else
  echo "systemd-analyze not found: the units' own check skipped"
fi
[[ ! -e $root/etc ]] || fail "the package installs something under /etc: $(find "$root/etc")"

# The distribution's own checker: no error and no warning (overridden tags are shown with O:).
if ! command -v lintian >/dev/null; then
  echo "lintian not found: the other checks passed, lintian's skipped"
  exit 77
fi
status=0
lintian --fail-on error,warning --show-overrides "$deb" >"$scratch/lintian" 2>&1 || status=$?
cat "$scratch/lintian"
if [[ $status -ne 0 ]] || grep -qE '^[EW]: ' "$scratch/lintian"; then
  fail "lintian reports errors or warnings (status $status)"
fi
echo "package $(basename "$deb") passes lintian, installs and runs the example"
