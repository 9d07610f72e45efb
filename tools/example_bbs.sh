# Sourced by the scripts that run the built program on the example BBS (render_docs_images.sh,
# update_docs.sh), with the build folder as the argument (default: build): sets source_dir,
# build_dir, program (checked to be there) and scratch, a new folder the caller removes at exit,
# and defines fresh_bbs.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
program=$build_dir/orbelin
[[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 1; }
scratch=$(mktemp -d)

# A fresh copy of the example BBS named NAME in the scratch folder, without the outputs of an
# earlier run in the source tree, as the README's samples suppose it; prints its path.
fresh_bbs() {
  local bbs=$scratch/$1
  cp -r "$source_dir/examples/bbs" "$bbs"
  rm -f "$bbs"/ORBELIN.BBS "$bbs"/ORBELIN.SOP "$bbs"/BULLETIN/*.BBS "$bbs"/BULLETIN/*.CLR
  echo "$bbs"
}
