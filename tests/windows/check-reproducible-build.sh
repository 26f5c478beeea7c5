#!/usr/bin/env bash
# Builds the green and the red module twice from copies of the source in two different folders
# and checks that each colour comes out byte for byte the same.
#
# Usage: check-reproducible-build.sh SOURCE_DIR WORK_DIR
set -euo pipefail

source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

folders=("$work/one" "$work/a/much/longer/second/folder")
for folder in "${folders[@]}"; do
    mkdir -p "$folder/src"
    cp -R "$source_dir"/{CMakeLists.txt,cmake,include,LoaderPlugin,tests} "$folder/src/"
    for colour in green red; do
        cmake -S "$folder/src" -B "$folder/build-$colour" \
            --toolchain "$folder/src/cmake/toolchains/i686-w64-mingw32.cmake" \
            -DCMAKE_BUILD_TYPE=MinSizeRel -DVARNEL_LED=$colour >/dev/null
        cmake --build "$folder/build-$colour" --target VarnelLoaderPlugin >/dev/null
    done
done

failed=0
for colour in green red; do
    first=${folders[0]}/build-$colour/module/VarnelLoaderPlugin.dll
    second=${folders[1]}/build-$colour/module/VarnelLoaderPlugin.dll
    if cmp "$first" "$second"; then
        echo "$colour: identical ($(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -c1-16))"
    else
        echo "FAIL: $colour: the two builds differ"
        failed=1
    fi
done
rm -rf "$work"
exit $failed
