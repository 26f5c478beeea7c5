#!/usr/bin/env bash
# Checks that one option, VARNEL_SUPERBUILD, chooses between the superbuild and one tree, on a
# fresh copy of the sources (configure only): a bare configure, one with a toolchain and a project
# that adds this one (even with the option on) each get one tree; VARNEL_SUPERBUILD=ON gets the
# superbuild, with a target for each tree the presets state, the paths between trees in its own
# folder, and each tree after the trees it needs.
#
# Usage: check-build-modes.sh SOURCE_DIR WORK_DIR
set -uo pipefail
# The builds here are their own, not jobs of a make that runs the tests.
unset MAKEFLAGS MAKELEVEL MFLAGS

here=$(dirname "$0")
source "$here/../lib/checks.sh"
source "$here/copy-sources.sh"
source_dir=$1 work=$2
copy=$work/source
log=$work/log.txt
mkdir -p "$work" && : >"$log"

check "the sources are copied" copy_sources "$source_dir" "$copy"

configure() {  # configure BUILD_DIR CMAKE-ARGUMENT...
    local dir=$1
    shift
    rm -rf "$dir"
    cmake -B "$dir" "$@" >>"$log" 2>&1
}
targets() {  # targets BUILD_DIR: the build's targets, one a line
    cmake --build "$1" --target help 2>>"$log" | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p'
}
is_one_tree() {  # is_one_tree BUILD_DIR
    local names
    names=$(targets "$1")
    grep -qx VarnelLoaderPlugin-green <<<"$names" && ! grep -q -- '-tree$' <<<"$names"
}

# A project that adds this one, with the option on in its cache (and a toolchain of the SDK, without
# which a project that builds modules stops at configure).
parent=$work/parent
mkdir -p "$parent"
cat >"$parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Parent LANGUAGES CXX)
add_subdirectory("$copy" varnel)
CMAKE

# The ways of configuring that get one tree: name, then cmake's arguments.
one_tree_cases=(
    "bare|-S|$copy"
    "toolchain|-S|$copy|--toolchain|$copy/cmake/toolchains/i686-w64-mingw32.cmake"
    "subproject|-S|$parent|-DVARNEL_SUPERBUILD=ON|--toolchain|$copy/cmake/toolchains/i686-w64-mingw32.cmake"
)
for row in "${one_tree_cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]}
    check "$name: configures" configure "$work/$name" "${fields[@]:1}"
    check "$name: is one tree" is_one_tree "$work/$name"
done

# The superbuild, in a folder of its own (not the presets' build/).
super=$work/super
check "VARNEL_SUPERBUILD=ON: configures" configure "$super" -S "$copy" -DVARNEL_SUPERBUILD=ON
names=$(targets "$super")
for tree in tools gnu msvc native; do
    check "the superbuild has the $tree tree" grep -qx "varnel-$tree-tree" <<<"$names"
    check "the $tree tree is configured as one tree" \
        grep -q -- '-DVARNEL_SUPERBUILD=OFF;' "$super/superbuild/$tree/tmp/varnel-$tree-tree-cfgcmd.txt"
done
check "the native tree takes the msvc tree's modules from the superbuild's folder" \
    grep -qF -- "-DVARNEL_MSVC_MODULES_DIR=$super/msvc/modules;" "$super/superbuild/native/tmp/varnel-native-tree-cfgcmd.txt"
check "the msvc tree takes the simulator from the superbuild's gnu tree" \
    grep -qF -- "-DVARNEL_HOST_SIMULATOR_PROGRAM=$super/gnu/tools/windows-engine/varnel-host.exe;" \
    "$super/superbuild/msvc/tmp/varnel-msvc-tree-cfgcmd.txt"

# Which tree's target depends on which, from cmake's graph of the superbuild's targets.
echo 'set(GRAPHVIZ_CUSTOM_TARGETS TRUE)' >"$super/CMakeGraphVizOptions.cmake"
(cd "$super" && cmake --graphviz=trees.dot . >>"$log" 2>&1)
edges=$(awk '
    /\[ *label *= *"/ { match($0, /"[^"]*"/); node = substr($0, RSTART + 1, RLENGTH - 2);
                        match($0, /label *= *"[^"]*"/); label = substr($0, RSTART, RLENGTH);
                        sub(/label *= *"/, "", label); sub(/"$/, "", label); names[node] = label }
    / -> / { gsub(/[";]/, ""); from[++n] = $1; to[n] = $3 }
    END { for (i = 1; i <= n; i++) print names[from[i]], names[to[i]] }' "$super/trees.dot")
depends_on() {  # depends_on TREE NEEDED-TREE
    grep -qx "varnel-$1-tree varnel-$2-tree" <<<"$edges"
}
# The needs, and the trees that need nothing, as the presets state them.
check "the msvc tree needs the tools tree" depends_on msvc tools
check "the msvc tree needs the gnu tree" depends_on msvc gnu
check "the native tree needs the msvc tree" depends_on native msvc
check "the tools tree needs no tree" bash -c '! grep -q "^varnel-tools-tree varnel-" <<<"$1"' _ "$edges"
check "the gnu tree needs no tree" bash -c '! grep -q "^varnel-gnu-tree varnel-" <<<"$1"' _ "$edges"

[ "$failed" -eq 0 ] || tail -n 30 "$log"
echo "build modes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
