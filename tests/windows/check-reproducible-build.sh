#!/usr/bin/env bash
# Builds the modules of both C++ ABIs in the delivered colours twice, from copies of the source in
# two different folders, and checks that each module comes out byte for byte the same.
#
# Usage: check-reproducible-build.sh SOURCE_DIR WORK_DIR
set -euo pipefail

source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

# The delivered colours, from the colour table.
colours=$(awk '!/^#/ && NF && $3 == "yes" {print $1}' "$source_dir/LoaderPlugin/LedColours.txt")
abis="msvc gnu"
toolchain_msvc=i686-pc-windows-msvc-clang.cmake
toolchain_gnu=i686-w64-mingw32.cmake

folders=("$work/one" "$work/a/much/longer/second/folder")
for folder in "${folders[@]}"; do
    mkdir -p "$folder/src"
    cp -R "$source_dir"/{CMakeLists.txt,cmake,include,LoaderPlugin,PluginModule,tests,tools} "$folder/src/"
    for abi in $abis; do
        toolchain=toolchain_$abi
        cmake -S "$folder/src" -B "$folder/build-$abi" \
            --toolchain "$folder/src/cmake/toolchains/${!toolchain}" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
        targets=()
        for colour in $colours; do targets+=(--target "VarnelLoaderPlugin-$colour"); done
        cmake --build "$folder/build-$abi" "${targets[@]}" >/dev/null
    done
done

failed=0
for abi in $abis; do
    for colour in $colours; do
        first=${folders[0]}/build-$abi/modules/$colour/VarnelLoaderPlugin.dll
        second=${folders[1]}/build-$abi/modules/$colour/VarnelLoaderPlugin.dll
        if cmp "$first" "$second"; then
            echo "$abi $colour: identical ($(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -c1-16))"
        else
            echo "FAIL: $abi $colour: the two builds differ"
            failed=1
        fi
    done
done
rm -rf "$work"
exit $failed
