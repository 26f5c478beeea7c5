#!/usr/bin/env bash
# Checks that a build tree is stated by its preset alone: on a fresh copy of the sources, with no
# superbuild configured, `cmake --preset TREE` configures the tree in build/TREE as one tree, and
# `cmake --build --preset TREE --target TARGET` builds one of its targets, which makes FILE (a path
# in the tree's folder). One target, not the whole tree, so that it stays quick.
#
# Usage: check-preset-tree.sh SOURCE_DIR WORK_DIR TREE TARGET FILE
set -uo pipefail
# The builds here are their own, not jobs of a make that runs the tests.
unset MAKEFLAGS MAKELEVEL MFLAGS

here=$(dirname "$0")
source "$here/../lib/checks.sh"
source "$here/copy-sources.sh"
source_dir=$1 work=$2 tree=$3 target=$4 file=$5
copy=$work/source
log=$work/log.txt

check "the sources are copied" copy_sources "$source_dir" "$copy"
cd "$copy" || exit 1
check "cmake --preset $tree configures on a fresh copy" bash -c 'cmake --preset "$1" >"$2" 2>&1' _ "$tree" "$log"
check "the tree is in build/$tree" test -f "build/$tree/CMakeCache.txt"
check "it is one tree, not the superbuild" grep -qx 'VARNEL_SUPERBUILD:BOOL=OFF' "build/$tree/CMakeCache.txt"
check "no superbuild was configured for it" test ! -e build/CMakeCache.txt
check "cmake --build --preset $tree --target $target builds" \
    bash -c 'cmake --build --preset "$1" --target "$2" >>"$3" 2>&1' _ "$tree" "$target" "$log"
check "the target made $file" test -f "build/$tree/$file"

[ "$failed" -eq 0 ] || tail -n 30 "$log"
echo "preset $tree: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
