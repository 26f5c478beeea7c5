#!/usr/bin/env bash
# Installs the SDK from the superbuild and packages it, then uses it as a plug-in author would:
# a new plug-in from the template (varnel-host --new-plugin), built in both C++ ABIs with a
# compiler flag of the author's own that names another CPU, its CTest tests (the conformance check
# and a run in the simulator) with the installed tools, its exports and instructions; a version
# the SDK does not have; the source tree as a subproject; the .deb's contents, and the template
# built from them.
#
# Usage: check-sdk.sh SOURCE_DIR SUPERBUILD_DIR WORK_DIR
set -uo pipefail

source "$(dirname "$0")/../lib/checks.sh"
source_dir=$1
superbuild=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix="$work/SDK prefix ü"
plugins="$work/plug-ins ö"
# The installed varnel-host keeps its Wine prefix in the user's data folder: here, one of the test's.
export XDG_DATA_HOME="$work/data home"
log=$work/log.txt
quiet() { "$@" >>"$log" 2>&1 || { echo "failed: $*"; tail -n 30 "$log"; return 1; }; }

version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
check "the SDK installs into a prefix with a space and a letter outside ASCII" \
    quiet cmake --install "$superbuild" --prefix "$prefix"
for file in bin/varnel-host lib/varnel/varnel-host.exe lib/varnel/varnel-check lib/varnel/varnel-cpu-check lib/varnel/varnel-symbolize \
            share/varnel/cmake/VarnelConfig.cmake share/varnel/cmake/VarnelConfigVersion.cmake \
            share/varnel/cmake/toolchains/i686-pc-windows-msvc-clang.cmake include/varnel/IVarnelLoaderPlugin.h \
            share/varnel/PluginModule/VarnelPluginFactory.h share/varnel/template/CMakeLists.txt; do
    check "installed: $file" test -s "$prefix/$file"
done
check "varnel-host --version is the project's version" \
    test "$("$prefix/bin/varnel-host" --version)" = "varnel-host $version"
check "the checkers' --version too" test "$("$prefix/lib/varnel/varnel-check" --version)" = "varnel-check $version" \
    -a "$("$prefix/lib/varnel/varnel-cpu-check" --version)" = "varnel-cpu-check $version"

check "varnel-host --new-plugin makes a project under the given name" \
    quiet "$prefix/bin/varnel-host" --new-plugin "$plugins/Orange" --name OrangeCounter
check "the new project names its class and files after it" \
    bash -c 'test -f "$1/OrangeCounter.cpp" && ! grep -rq FrameFlasher "$1"' _ "$plugins/Orange"
for refused in "$plugins/Orange:--name Other" "$plugins/Fresh:--name bad-name" "$plugins/Fresh:--name"; do
    check "--new-plugin ${refused#*:} into ${refused%%:*} is a wrong command line (status 2, nothing made)" \
        bash -c '"$1" --new-plugin "$2" $3 2>/dev/null; test $? -eq 2 -a ! -e "$4"' _ \
            "$prefix/bin/varnel-host" "${refused%%:*}" "${refused#*:}" "$plugins/Fresh"
done

# The author's own flags name a later CPU; the console's must win in every compile command.
last_march_is_pentium3() {  # compile_commands.json
    python3 - "$1" <<'PY'
import json, sys
commands = json.load(open(sys.argv[1]))
marches = [[w for w in c["command"].split() if w.startswith("-march=")][-1:] for c in commands]
sys.exit(0 if commands and all(m == ["-march=pentium3"] for m in marches) else 1)
PY
}
exports_factory_as_ordinal_1() {  # MODULE.dll
    llvm-readobj --coff-exports "$1" | grep -A2 'Ordinal: 1$' | grep -q 'Name: LoaderPluginFactory$'
}
toolchain_msvc=i686-pc-windows-msvc-clang.cmake
toolchain_gnu=i686-w64-mingw32.cmake
# Each compiler calls other division helpers when it optimises for speed, for size or not at all
# (g++'s -Os wants __udivmoddi4): the ABIs are built in different types, the subproject unoptimised.
build_type_msvc=Release
build_type_gnu=MinSizeRel
for abi in msvc gnu; do
    toolchain=toolchain_$abi
    build_type=build_type_$abi
    build="$plugins/Orange/build-$abi"
    module="$build/OrangeCounter.dll"
    check "$abi: the template configures against the installed SDK" \
        quiet cmake -S "$plugins/Orange" -B "$build" --toolchain "$prefix/share/varnel/cmake/toolchains/${!toolchain}" \
            -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=${!build_type} -DCMAKE_CXX_FLAGS="-O2 -march=core2" \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    check "$abi: the template builds" quiet cmake --build "$build"
    check "$abi: its conformance check and simulator run pass (installed checker)" \
        quiet ctest --test-dir "$build" --output-on-failure
    check "$abi: the console's CPU comes after the author's flags" last_march_is_pentium3 "$build/compile_commands.json"
    check "$abi: the module has only Pentium III instructions" quiet "$prefix/lib/varnel/varnel-cpu-check" "$module"
    check "$abi: the module exports LoaderPluginFactory as ordinal 1" exports_factory_as_ordinal_1 "$module"
done
# A Debug build carries debug information (a PDB beside the module, DWARF in it), by which the
# installed tools name the function, file and line of a code address; the builds above have none.
factory_is_named_with_its_line() {  # MODULE.dll
    local rva
    rva=$(llvm-readobj --coff-exports "$1" | grep -A2 'Name: LoaderPluginFactory$' | sed -n 's/.*RVA: \(0x[0-9A-Fa-f]*\).*/\1/p')
    [ -n "$rva" ] && echo "at RVA $rva" | "$prefix/lib/varnel/varnel-symbolize" "$1" |
        grep -Eq "^at RVA $rva in LoaderPluginFactory \(.*OrangeCounter\.cpp:[0-9]+\)$"
}
# The console engine's profile of the Debug module names its costliest function with file and
# line, the same on two runs.
profile_names_its_costliest_line() {  # MODULE.dll
    local first second
    first=$("$prefix/bin/varnel-host" --console --frames 3 --profile "$1" | sed -n '/^console profile: /,$p')
    second=$("$prefix/bin/varnel-host" --console --frames 3 --profile "$1" | sed -n '/^console profile: /,$p')
    [ -n "$first" ] && [ "$first" = "$second" ] && sed -n 3p <<<"$first" | grep -Eq ' \(.*\.(cpp|c|h):[0-9]+\)$'
}
no_debug_information() {  # MODULE.dll
    ! llvm-objdump -h "$1" | grep -q '\.debug_' && ! llvm-readobj --coff-debug-directory "$1" | grep -q CodeView
}
for abi in msvc gnu; do
    toolchain=toolchain_$abi
    build="$plugins/Orange/build-$abi-debug"
    check "$abi: the template builds in Debug" bash -c 'cmake -S "$1" -B "$2" --toolchain "$3" -DCMAKE_PREFIX_PATH="$4" \
            -DCMAKE_BUILD_TYPE=Debug && cmake --build "$2"' _ "$plugins/Orange" "$build" \
        "$prefix/share/varnel/cmake/toolchains/${!toolchain}" "$prefix" >>"$log" 2>&1
    check "$abi: the Debug module's code addresses are named with file and line" \
        factory_is_named_with_its_line "$build/OrangeCounter.dll"
    check "$abi: the Debug module's profile names its costliest function and line, the same twice" \
        profile_names_its_costliest_line "$build/OrangeCounter.dll"
    check "$abi: the optimised build has no debug information" no_debug_information "$plugins/Orange/build-$abi/OrangeCounter.dll"
done
check "msvc: the Debug build's PDB is beside the module, which names it without a folder" bash -c \
    'test -s "$1/OrangeCounter.pdb" && llvm-readobj --coff-debug-directory "$1/OrangeCounter.dll" | grep -q "PDBFileName: OrangeCounter.pdb$"' \
    _ "$plugins/Orange/build-msvc-debug"

# Every check of the default level passes; the fuzzer's level is skipped. The counts are the table's.
check "the checker's output on the template: every check passed, 0 failed" \
    bash -c 'checks=$("$1" --check --list | awk -F"\t" "\$3 != \"fuzz\"" | wc -l)
             all=$("$1" --check --list | wc -l)
             skipped=$((all - checks))
             "$1" --check "$2" | tee -a "$3" | tail -1 | grep -qx "$checks passed, 0 failed, $skipped skipped"' _ \
        "$prefix/bin/varnel-host" "$plugins/Orange/build-msvc/OrangeCounter.dll" "$log"
check "the Wine prefix is in the user's data folder, not in the install" \
    bash -c 'test -d "$1/varnel/wine-prefix" && ! find "$2" -name "wine-prefix*" | grep -q .' _ "$XDG_DATA_HOME" "$prefix"

# A version the SDK does not have stops the configure step with CMake's own message.
mkdir -p "$work/wants-2.0"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(WantsTwo LANGUAGES NONE)\nfind_package(Varnel 2.0 CONFIG REQUIRED)\n' \
    >"$work/wants-2.0/CMakeLists.txt"
check "find_package(Varnel 2.0) fails with CMake's version message" \
    bash -c '! cmake -S "$1" -B "$1/build" -DCMAKE_PREFIX_PATH="$2" >"$1/out.txt" 2>&1 &&
             grep -q "requested version \"2.0\"" "$1/out.txt" && grep -q "VarnelConfig.cmake, version: " "$1/out.txt"' \
        _ "$work/wants-2.0" "$prefix"

# The source tree as a subproject: the ABI is the caller's to see, the runtime's files are found
# from the SDK's own folder, and a module without an export list exports the factory.
mkdir -p "$work/subproject"
cat >"$work/subproject/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Subproject LANGUAGES CXX)
add_subdirectory("$source_dir" varnel EXCLUDE_FROM_ALL)
if(NOT VARNEL_PLUGIN_ABI STREQUAL "gnu")
    message(FATAL_ERROR "VARNEL_PLUGIN_ABI is '\${VARNEL_PLUGIN_ABI}' in the caller")
endif()
varnel_add_plugin_module(FrameFlasher SOURCES "$source_dir/template/FrameFlasher.cpp" "$source_dir/template/DecimalText.cpp")
CMAKE
check "subproject: configures with the ABI in the caller's scope" \
    quiet cmake -S "$work/subproject" -B "$work/subproject/build" --toolchain "$source_dir/cmake/toolchains/$toolchain_gnu"
check "subproject: the module builds" quiet cmake --build "$work/subproject/build" --target FrameFlasher
check "subproject: the module exports LoaderPluginFactory as ordinal 1" \
    exports_factory_as_ordinal_1 "$work/subproject/build/FrameFlasher.dll"

# The Debian package holds what the install does, depends on the tools, and its SDK works unpacked.
check "cpack makes the .deb and the .tar.gz" \
    quiet cpack --config "$superbuild/CPackConfig.cmake" -B "$work/packages"
deb=$(ls "$work"/packages/*.deb 2>/dev/null | head -1)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
check "the .deb holds exactly the installed files" test -n "$installed" -a "$installed" = "$packaged"
tarball=$(ls "$work"/packages/*.tar.gz 2>/dev/null | head -1)
check "the .tar.gz holds the installed tree under one folder" test -n "$installed" -a "$installed" = \
    "$(tar tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
depends=$(dpkg-deb -f "$deb" Depends)
for package in wine clang lld llvm cmake; do
    check "the .deb depends on $package" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done
dpkg-deb -x "$deb" "$work/deb root"
check "the template builds and passes from the unpacked .deb" bash -c '
    set -e
    "$1/usr/bin/varnel-host" --new-plugin "$2/FromDeb" >/dev/null
    cmake -S "$2/FromDeb" -B "$2/FromDeb/build" --toolchain "$1/usr/share/varnel/cmake/toolchains/$3" \
        -DCMAKE_PREFIX_PATH="$1/usr" >/dev/null
    cmake --build "$2/FromDeb/build" >/dev/null
    ctest --test-dir "$2/FromDeb/build" >/dev/null' _ "$work/deb root" "$plugins" "$toolchain_msvc" >>"$log" 2>&1

VARNEL_WINEPREFIX="$XDG_DATA_HOME/varnel/wine-prefix" "$prefix/lib/varnel/wine-run.sh" --stop
echo "sdk: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && rm -rf "$work"
[ "$failed" -eq 0 ]
