#!/usr/bin/env bash
# Installs the SDK from the superbuild and packages it, then uses it as a plug-in author would:
# a new plug-in from the template (varnel-host --new-plugin: a global object, new and delete
# through a virtual destructor, a buffer of two pages, formatted text), built in both C++ ABIs
# unoptimised and optimised with a compiler flag of the author's own that names another CPU, its
# CTest tests (the conformance check on both engines, one test per check, and a run in the
# simulator) with the installed tools, its exports and instructions, its destructor's line at
# unload on both engines; what the SDK's CMake does with an author's mistakes (a table of small
# projects); a version the SDK does not have; the source tree as a subproject; the .deb's
# contents, and the template built from them.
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
# Each phase's start, in seconds since the script's, goes into the log: where the time goes.
started=$EPOCHREALTIME
phase() { awk -v now="$EPOCHREALTIME" -v start="$started" -v what="$1" 'BEGIN {printf "== %6.1f s: %s\n", now - start, what}' | tee -a "$log"; }
# The parts of the test run side by side as jobs. A job's output and its checks' verdicts go, in
# their order, to its own file (the verdicts through descriptor 7), its log to its own; collecting
# a job replays them here in the script's order, so that the output is the same whatever finished
# first. A job that ends before its last check fails.
jobs_dir=$work/jobs
mkdir -p "$jobs_dir"
declare -A job_pids
start_job() {  # NAME FUNCTION [ARGUMENT...]
    local job_name=$1
    shift
    (
        log=$jobs_dir/$job_name.log
        check() {
            local what=$1
            shift
            if "$@"; then printf '\036pass %s\n' "$what" >&7; else printf '\036fail %s\n' "$what" >&7; fi
        }
        phase "$job_name begins"
        "$@"
        phase "$job_name ends"
        printf '\036done\n' >&7
    ) >>"$jobs_dir/$job_name.out" 2>&1 7>>"$jobs_dir/$job_name.out" &
    job_pids[$job_name]=$!
}
finish_job() {  # NAME: waits for it, without showing anything yet
    wait "${job_pids[$1]}" 2>/dev/null || true
}
collect_job() {  # NAME
    local line finished=
    finish_job "$1"
    while IFS= read -r line; do
        case $line in
            $'\036done') finished=yes ;;
            $'\036pass '*) check "${line#$'\036pass '}" true ;;
            $'\036fail '*) check "${line#$'\036fail '}" false ;;
            *) printf '%s\n' "$line" ;;
        esac
    done <"$jobs_dir/$1.out"
    cat "$jobs_dir/$1.log" >>"$log" 2>/dev/null
    [ -n "$finished" ] || check "$1: the job ran to its end" false
}
# What uses the user's Wine prefix (a Windows-engine run, a check reading the system DLLs) waits
# until it is made: the prefix job holds the lock until then.
wait_for_prefix() {
    flock -s "$work/prefix.lock" true
}

version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
installed_sdk() {
check "the SDK installs into a prefix with a space and a letter outside ASCII" \
    quiet cmake --install "$superbuild" --prefix "$prefix"
for file in bin/varnel-host lib/varnel/varnel-host.exe lib/varnel/varnel-check lib/varnel/varnel-cpu-check lib/varnel/varnel-symbolize \
            share/varnel/cmake/VarnelConfig.cmake share/varnel/cmake/VarnelConfigVersion.cmake \
            share/varnel/cmake/toolchains/i686-pc-windows-msvc-clang.cmake include/varnel/IVarnelLoaderPlugin.h \
            include/varnel/VarnelPluginFactory.h include/varnel/VarnelFormat.h include/varnel/VarnelString.h \
            share/varnel/template/CMakeLists.txt \
            share/varnel/schemas/check-report-4.schema.json share/varnel/schemas/check-list-1.schema.json; do
    check "installed: $file" test -s "$prefix/$file"
done
check "varnel-host --version is the project's version" \
    test "$("$prefix/bin/varnel-host" --version)" = "varnel-host $version"
check "the installed varnel-host runs the installed deployment tool (--deploy --help)" \
    bash -c '"$1/bin/varnel-host" --deploy --help | grep -q "^  31  the console.s FTP server cannot be reached"' _ "$prefix"
check "the checkers' --version too" test "$("$prefix/lib/varnel/varnel-check" --version)" = "varnel-check $version" \
    -a "$("$prefix/lib/varnel/varnel-cpu-check" --version)" = "varnel-cpu-check $version"
}

# The installed varnel-host takes its Wine prefix in the user's data folder. A prefix that make
# test has made whole already (the source tree's own) is copied there first, so that nothing below
# waits some ten seconds for Wine to make one; the installed varnel-host making a prefix of its own
# is the job fresh_wine_prefix's, beside the rest. The CI jobs below start from copies of it, as
# from their caches, and a Wine session on it (as make test keeps one for its Windows tests) serves
# every run of the test, so that no run waits for Wine's service processes to start or to let go
# of its output.
prepared_wine_prefix() {
    local made=$XDG_DATA_HOME/varnel/wine-prefix copy seed=$superbuild/wine-prefix
    if [ -f "$seed/.varnel-debugger-off" ] && [ -f "$seed/.varnel-no-time-zones" ] && [ -f "$seed/system.reg" ]; then
        # Without the pointer to the source tree's wineserver (a Debian addition): the copy's own.
        mkdir -p "$XDG_DATA_HOME/varnel" && cp -a "$seed" "$made.copying" && rm -f "$made.copying/wineserver" &&
            mv "$made.copying" "$made"
    fi
    check "the installed varnel-host takes its Wine prefix in the user's data folder (--prepare)" \
        bash -c '"$1" --prepare >"$3" 2>>"$4" && test "$(cat "$3")" = "$2" -a -f "$2/system.reg"' _ \
            "$prefix/bin/varnel-host" "$made" "$work/prepared.txt" "$log" 8>&-
    for copy in "$work/ci-github/home/.local/share/varnel/wine-prefix" "$work/ci-gitlab/.varnel-wine-prefix"; do
        mkdir -p "$(dirname "$copy")" && cp -a "$made" "$copy"
    done
    VARNEL_WINEPREFIX=$made "$prefix/lib/varnel/wine-run.sh" --start 8>&-
    flock -u 8
}

new_plugin() {
check "varnel-host --new-plugin makes a project under the given name" \
    quiet "$prefix/bin/varnel-host" --new-plugin "$plugins/Orange" --name OrangeCounter
check "the new project names its class and files after it" \
    bash -c 'test -f "$1/OrangeCounter.cpp" && ! grep -rq FrameFlasher "$1"' _ "$plugins/Orange"
for refused in "$plugins/Orange:--name Other" "$plugins/Fresh:--name bad-name" "$plugins/Fresh:--name"; do
    check "--new-plugin ${refused#*:} into ${refused%%:*} is a wrong command line (status 2, nothing made)" \
        bash -c '"$1" --new-plugin "$2" $3 2>/dev/null; test $? -eq 2 -a ! -e "$4"' _ \
            "$prefix/bin/varnel-host" "${refused%%:*}" "${refused#*:}" "$plugins/Fresh"
done
}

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
# The template's global object says goodbye when the module is unloaded, after its 300 frames.
unloads_with_its_destructor() {  # MODULE.dll [--console]
    "$prefix/bin/varnel-host" ${2:-} --frames 300 "$1" 2>&1 | tee -a "$log" |
        grep -x '  Print("OrangeCounter: unloaded after 5 flashes")' >/dev/null  # all of it read: no SIGPIPE
}
# Each compiler calls other division helpers when it optimises for speed, for size or not at all
# (g++'s -Os wants __udivmoddi4): each ABI unoptimised and optimised, g++ for size too.
template_builds="msvc:Debug msvc:Release gnu:Debug gnu:Release gnu:MinSizeRel"
template_build() {  # ABI BUILD_TYPE
    local abi=$1 build_type=$2 toolchain build module flags
    toolchain=toolchain_$abi
    build="$plugins/Orange/build-$abi-$build_type"
    module="$build/OrangeCounter.dll"
    flags="-march=core2"
    [ "$build_type" = Debug ] || flags="-O2 -march=core2"
    check "$abi $build_type: the template configures against the installed SDK" \
        quiet cmake -S "$plugins/Orange" -B "$build" --toolchain "$prefix/share/varnel/cmake/toolchains/${!toolchain}" \
            -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=$build_type -DCMAKE_CXX_FLAGS="$flags" \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    check "$abi $build_type: the template builds" quiet cmake --build "$build"
    wait_for_prefix
    check "$abi $build_type: every check on both engines and the simulator runs pass (installed checker)" \
        quiet ctest --test-dir "$build" --output-on-failure -j 4
    check "$abi $build_type: its destructor runs at unload, on the Windows engine" unloads_with_its_destructor "$module"
    check "$abi $build_type: and on the console engine" unloads_with_its_destructor "$module" --console
    check "$abi $build_type: the console's CPU comes after the author's flags" \
        last_march_is_pentium3 "$build/compile_commands.json"
    check "$abi $build_type: the module has only Pentium III instructions" \
        quiet "$prefix/lib/varnel/varnel-cpu-check" "$module"
    check "$abi $build_type: the module exports LoaderPluginFactory as ordinal 1" exports_factory_as_ordinal_1 "$module"
}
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
debug_information() {
local abi
for abi in msvc gnu; do
    check "$abi: the Debug module's code addresses are named with file and line" \
        factory_is_named_with_its_line "$plugins/Orange/build-$abi-Debug/OrangeCounter.dll"
    check "$abi: the Debug module's profile names its costliest function and line, the same twice" \
        profile_names_its_costliest_line "$plugins/Orange/build-$abi-Debug/OrangeCounter.dll"
    check "$abi: the optimised build has no debug information" \
        no_debug_information "$plugins/Orange/build-$abi-Release/OrangeCounter.dll"
done
check "msvc: the Debug build's PDB is beside the module, which names it without a folder" bash -c \
    'test -s "$1/OrangeCounter.pdb" && llvm-readobj --coff-debug-directory "$1/OrangeCounter.dll" | grep -q "PDBFileName: OrangeCounter.pdb$"' \
    _ "$plugins/Orange/build-msvc-Debug"
}

checker_output() {
wait_for_prefix
check "ctest -R frames runs that check's test, with the whole check first, and the simulator's runs" \
    bash -c 'ctest --test-dir "$1" -R frames >"$2.frames" 2>&1; cat "$2.frames" >>"$2"
             for test in check-run check.frames frames; do grep -q "OrangeCounter.$test \.*  *Passed" "$2.frames" || exit 1; done
             ! grep -q "OrangeCounter.check.cpu" "$2.frames"' _ "$plugins/Orange/build-msvc-Release" "$log"
# Every check of the default level passes; the fuzzer's level is skipped. The counts are the table's.
check "the checker's output on the template: every check passed, 0 failed" \
    bash -c 'checks=$("$1" --check --list | awk -F"\t" "\$3 != \"fuzz\"" | wc -l)
             all=$("$1" --check --list | wc -l)
             skipped=$((all - checks))
             "$1" --check --json "$4" "$2" | tee -a "$3" | tail -1 | grep -qx "$checks passed, 0 failed, $skipped skipped"' _ \
        "$prefix/bin/varnel-host" "$plugins/Orange/build-msvc-Release/OrangeCounter.dll" "$log" "$work/template-report.json"
# The documents validate against the schemas the SDK installs.
"$prefix/bin/varnel-host" --check --list --json >"$work/checks.json"
local document
# Each form: report-4, list-1.
for document in report-4:template-report list-1:checks; do
    check "the $document document validates against the installed schema" \
        quiet /usr/bin/python3 "$source_dir/tests/checker/validate-json.py" \
            "$prefix/share/varnel/schemas/check-${document%%:*}.schema.json" "$work/${document#*:}.json"
done
check "the Wine prefix is in the user's data folder, not in the install" \
    bash -c 'test -d "$1/varnel/wine-prefix" && ! find "$2" -name "wine-prefix*" | grep -q .' _ "$XDG_DATA_HOME" "$prefix"
}

version_and_subproject() {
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
varnel_add_plugin_module(FrameFlasher SOURCES "$source_dir/template/FrameFlasher.cpp")
# The same module with the runtime's plain entry function, which runs no static initialisers.
varnel_add_plugin_module(NeverConstructed SOURCES "$source_dir/template/FrameFlasher.cpp"
    "$source_dir/PluginModule/PlainEntry.cpp" ENTRY DllMain)
CMAKE
check "subproject: configures with the ABI in the caller's scope" \
    quiet cmake -S "$work/subproject" -B "$work/subproject/build" --toolchain "$source_dir/cmake/toolchains/$toolchain_gnu"
check "subproject: the modules build" quiet cmake --build "$work/subproject/build" --target FrameFlasher NeverConstructed
check "subproject: the module exports LoaderPluginFactory as ordinal 1" \
    exports_factory_as_ordinal_1 "$work/subproject/build/FrameFlasher.dll"
wait_for_prefix  # the check reads the prefix's system DLLs
check "subproject: the module whose constructor nothing runs fails static-init, naming g++'s constructor list" \
    bash -c '"$1" --check --only static-init "$2" | grep "^FAIL static-init: 1 static initialiser (RVA 0x[0-9A-F]*) in the constructor list" >/dev/null' \
        _ "$prefix/bin/varnel-host" "$work/subproject/build/NeverConstructed.dll"
}

# Small projects against the installed SDK, an author's mistakes among them: what the configure step
# or the build says. Each row: name | the toolchain (none, msvc or gnu) | configure options | lines
# of CMakeLists.txt after the module | what must happen (configure-fails, build-fails, builds, or
# runs: builds, and OnInitialize answers S_OK on the console engine; checks: its tests pass, one
# per check chosen, with the JUnit report written; check-fails: the check's test of the failing
# check fails, and --rerun-failed runs it and the whole verdict again, after the check's run) |
# text the output must hold.
mistakes=(
    "no-toolchain|none|||configure-fails|--toolchain $prefix/share/varnel/cmake/toolchains/i686-pc-windows-msvc-clang.cmake"
    "global-sse2|msvc|-DCMAKE_CXX_FLAGS=-msse2 -mfpmath=sse||configure-fails|the flag -msse2 (in CMAKE_CXX_FLAGS) gives the module instructions that the console's Pentium III lacks"
    "target-avx2|gnu||target_compile_options(Mistake PRIVATE -mavx2)|configure-fails|the flag -mavx2 (in the compile options of Mistake)"
    "unknown-keyword|msvc||enable_testing() @ varnel_add_plugin_check(Mistake LEVEL fuzz ENGINE both JUNIT x.xml BOGUS 1)|configure-fails|unknown argument BOGUS 1"
    "unknown-check-id|msvc||enable_testing() @ varnel_add_plugin_check(Mistake ONLY frames cpuu)|configure-fails|cpuu is no check id"
    "stdio|gnu|-DMISTAKE_STDIO=ON||build-fails|<stdio.h>: a plug-in module has no C library"
    "vector|msvc|-DMISTAKE_VECTOR=ON||build-fails|<vector>: a plug-in module has no C++ standard library"
    "warnings-are-the-authors|msvc|-DMISTAKE_WARNING=ON||builds|"
    "warnings-as-errors|msvc|-DMISTAKE_WARNING=ON|set_target_properties(Mistake PROPERTIES VARNEL_WARNINGS_AS_ERRORS ON)|build-fails|-Werror"
    "check-options|msvc||enable_testing() @ varnel_add_plugin_check(Mistake LEVEL quick ENGINE console SKIP cpu JUNIT report.xml FRAMES 5)|checks|"
    "failing-check|msvc|-DMISTAKE_SSE2_CODE=ON|enable_testing() @ varnel_add_plugin_check(Mistake LEVEL quick ENGINE console)|check-fails|FAIL cpu: "
    "strings-msvc|msvc|-DMISTAKE_STRINGS=ON||runs|"
    "strings-gnu|gnu|-DMISTAKE_STRINGS=ON||runs|"
    "target-settings|gnu|-DMISTAKE_TARGET_SETTINGS=ON|target_compile_definitions(Mistake PRIVATE FROM_DEFINITIONS) @ target_compile_options(Mistake PRIVATE -DFROM_OPTIONS) @ target_include_directories(Mistake PRIVATE own) @ add_library(Linked INTERFACE) @ target_compile_definitions(Linked INTERFACE FROM_LINKED) @ target_link_libraries(Mistake PRIVATE Linked) @ if(NOT TARGET Varnel::varnel-host) @ message(FATAL_ERROR no-host-target) @ endif()|builds|"
)
# The sources every row's project starts from; each row builds in a folder of its own.
mistake_sources() {
mkdir -p "$work/mistake/own"
cat >"$work/mistake/Mistake.cpp" <<'CPP'
// One mistake at a time, chosen by the project's options.
#include "VarnelPluginFactory.h"
#if defined(MISTAKE_STDIO)
#include <stdio.h>
#endif
#if defined(MISTAKE_VECTOR)
#include <vector>
#endif
#if defined(MISTAKE_STRINGS)
// The runtime's string and memory routines and the formatting header in this ABI: S_OK when each
// answers as C says.
#include <string.h>
#include "VarnelFormat.h"
static bool StringsAnswerRight() {
    char text[16] = "abcdef";
    memmove(text + 1, text, 4);  // "aabcdf"
    char copy[4];
    char line[32];
    varnel::TextBuffer(line) << varnel::Hex(0xBEEF, 6) << ' ' << -12345678901234LL << ' ' << varnel::Fixed(-2.5, 2);
    return strcmp(text, "aabcdf") == 0 && strlen(text) == 6 && strncmp(text, "aab", 3) == 0 &&
           strchr(text, 'c') == text + 3 && strrchr(text, 'a') == text + 1 && strstr(text, "bc") == text + 2 &&
           memcmp(text, "aab", 3) == 0 && varnel::CopyText(copy, sizeof copy, text) == 6 && strcmp(copy, "aab") == 0 &&
           strcmp(line, "00BEEF -12345678901234 -2.50") == 0;
}
#endif
#if defined(MISTAKE_SSE2_CODE)
// An instruction the console's CPU lacks, in code that never runs: the cpu check finds it.
extern "C" __attribute__((used)) void AddQuadWords() {
    __asm__ volatile("paddq %%xmm1, %%xmm0" ::: "xmm0");
}
#endif
#if defined(MISTAKE_TARGET_SETTINGS)
#include "OwnHeader.h"
#if !defined(FROM_DEFINITIONS) || !defined(FROM_OPTIONS) || !defined(FROM_LINKED) || !defined(FROM_OWN_HEADER)
#error "a setting of the module target did not reach its sources"
#endif
#endif
class Mistake : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
#if defined(MISTAKE_WARNING)
        int unused = 0;
#endif
#if defined(MISTAKE_STRINGS)
        return StringsAnswerRight() ? S_OK : static_cast<HRESULT>(0x80004005u);
#endif
        return S_OK;
    }
};
VARNEL_DEFINE_PLUGIN_FACTORY(Mistake)
CPP
echo '#define FROM_OWN_HEADER 1' >"$work/mistake/own/OwnHeader.h"
}
mistake_row() {  # ROW
    local name toolchain options lines expected text project toolchain_option toolchain_file option_words
    local configured built outcome_ok
    IFS='|' read -r name toolchain options lines expected text <<<"$1"
    project="$work/mistake-$name"
    mkdir -p "$project" && cp -r "$work/mistake/." "$project/"
    {
        printf 'cmake_minimum_required(VERSION 3.25)\nproject(Mistake LANGUAGES CXX)\n'
        printf 'find_package(Varnel 1.0 CONFIG REQUIRED)\n'
        printf 'foreach(option STDIO VECTOR WARNING TARGET_SETTINGS STRINGS SSE2_CODE)\n  if(MISTAKE_${option})\n'
        printf '    add_compile_definitions(MISTAKE_${option})\n  endif()\nendforeach()\n'
        printf 'varnel_add_plugin_module(Mistake SOURCES Mistake.cpp)\n'
        printf '%s\n' "${lines// @ /$'\n'}"
    } >"$project/CMakeLists.txt"
    toolchain_option=()
    toolchain_file=toolchain_$toolchain
    [ "$toolchain" = none ] || toolchain_option=(--toolchain "$prefix/share/varnel/cmake/toolchains/${!toolchain_file}")
    rm -rf "$project/build"
    option_words=()
    [ -z "$options" ] || option_words=("$options")
    cmake -S "$project" -B "$project/build" "${toolchain_option[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
        "${option_words[@]}" >"$project/out.txt" 2>&1
    configured=$?
    built=1
    [ $configured -ne 0 ] || { cmake --build "$project/build" >>"$project/out.txt" 2>&1; built=$?; }
    # A check reads the system DLLs of the user's Wine prefix, also on the console engine.
    case $expected in checks|check-fails|runs) wait_for_prefix ;; esac
    case $expected in
        configure-fails) outcome_ok=$([ $configured -ne 0 ] && echo yes) ;;
        build-fails) outcome_ok=$([ $configured -eq 0 ] && [ $built -ne 0 ] && echo yes) ;;
        builds) outcome_ok=$([ $configured -eq 0 ] && [ $built -eq 0 ] && echo yes) ;;
        checks) outcome_ok=$([ $configured -eq 0 ] && [ $built -eq 0 ] &&
                    ctest --test-dir "$project/build" >>"$project/out.txt" 2>&1 && [ -s "$project/build/report.xml" ] &&
                    ctest --test-dir "$project/build" -N >"$project/tests.txt" &&
                    grep -x '  Test *#[0-9]*: Mistake.check.frames' "$project/tests.txt" >/dev/null &&
                    ! grep -E 'Mistake.check.(cpu|load-unload)$' "$project/tests.txt" >/dev/null && echo yes) ;;
        check-fails) outcome_ok=$([ $configured -eq 0 ] && [ $built -eq 0 ] &&
                         ! ctest --test-dir "$project/build" >>"$project/out.txt" 2>&1 &&
                         ! ctest --test-dir "$project/build" --rerun-failed --output-on-failure >"$project/rerun.txt" 2>&1 &&
                         grep 'tests failed out of 3$' "$project/rerun.txt" >/dev/null &&
                         grep -E 'Mistake.check.cpu .*Failed' "$project/rerun.txt" >/dev/null &&
                         cat "$project/rerun.txt" >>"$project/out.txt" && echo yes) ;;
        runs) outcome_ok=$([ $configured -eq 0 ] && [ $built -eq 0 ] &&
                  "$prefix/bin/varnel-host" --console "$project/build/Mistake.dll" 2>&1 | tee -a "$project/out.txt" |
                      grep -E '^OnInitialize(\(host, args\))? -> S_OK \(0x00000000\)$' >/dev/null && echo yes) ;;
    esac
    cat "$project/out.txt" >>"$log"
    check "mistake $name: $expected${text:+, saying \"$text\"}" \
        bash -c '[ "$1" = yes ] && { [ -z "$2" ] || tr "\n" " " <"$3" | sed "s/  */ /g" | grep -qF -- "$2"; }' _ \
            "$outcome_ok" "$text" "$project/out.txt"
}

# The Debian package holds what the install does, depends on the tools, and its SDK works unpacked.
# What a distribution asks of a package: lintian at its default level finds no error and no warning
# (a job of its own, beside the jobs that take the package, since it takes seconds).
lintian_on_the_deb() {
    local deb
    deb=$(ls "$work"/packages/*.deb 2>/dev/null | head -1)
    check "lintian: no error and no warning on the .deb" \
        bash -c '[ -n "$1" ] && ! lintian --no-tag-display-limit "$1" 2>&1 | tee -a "$2" | grep -qE "^[EW]: "' _ "$deb" "$log"
}

packaged_sdk() {
local deb installed packaged tarball depends package
check "cpack makes the .deb and the .tar.gz" \
    quiet cpack --config "$superbuild/CPackConfig.cmake" -B "$work/packages"
deb=$(ls "$work"/packages/*.deb 2>/dev/null | head -1)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
check "the .deb holds exactly the installed files" test -n "$installed" -a "$installed" = "$packaged"
tarball=$(ls "$work"/packages/*.tar.gz 2>/dev/null | head -1)
check "the .tar.gz holds the installed tree under one folder" test -n "$installed" -a "$installed" = \
    "$(tar tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
check "the documentation is in the package's own folder" \
    bash -c 'dpkg-deb -c "$1" | grep "\./usr/share/doc/$(dpkg-deb -f "$1" Package)/copyright$" >/dev/null' _ "$deb"
# The README's reference pages go with it, every page the README sends its reader to.
check "the package's documentation holds the README and each of its pages" bash -c '
    doc="$(dpkg-deb -f "$1" Package)"
    listing=$(dpkg-deb -c "$1" | awk "{print \$NF}")
    grep -qx "\./usr/share/doc/$doc/README.md" <<<"$listing" || exit 1
    pages=$(grep -oE "\(docs/[a-z-]+\.md\)" "$2/README.md" | tr -d "()" | sort -u)
    [ -n "$pages" ] || exit 1
    for page in $pages; do grep -qx "\./usr/share/doc/$doc/$page" <<<"$listing" || exit 1; done' _ "$deb" "$source_dir"
check "every program on the PATH has its manual page" bash -c '
    for program in $(dpkg-deb -c "$1" | awk "{print \$NF}" | sed -n "s|^\./usr/bin/||p"); do
        dpkg-deb -c "$1" | grep "\./usr/share/man/man1/$program\.1\.gz$" >/dev/null || exit 1
    done' _ "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
for package in wine clang lld llvm cmake; do
    check "the .deb depends on $package" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
done
dpkg-deb -x "$deb" "$work/deb root"
}

template_from_deb() {
wait_for_prefix
check "the template builds and passes from the unpacked .deb" bash -c '
    set -e
    "$1/usr/bin/varnel-host" --new-plugin "$2/FromDeb" >/dev/null
    cmake -S "$2/FromDeb" -B "$2/FromDeb/build" --toolchain "$1/usr/share/varnel/cmake/toolchains/$3" \
        -DCMAKE_PREFIX_PATH="$1/usr" >/dev/null
    cmake --build "$2/FromDeb/build" >/dev/null
    ctest --test-dir "$2/FromDeb/build" >/dev/null' _ "$work/deb root" "$plugins" "$toolchain_msvc" >>"$log" 2>&1
}

# The CI page's jobs, their commands as they stand but the install line (the unpacked .deb
# stands in for the installed one), in a job folder holding the plug-ins, as a fresh user of the
# job's runner whose cache holds the Wine prefix (a copy of the one made above): GitHub's in its
# user's data folder, GitLab's in the project folder; the job's --prepare must name that one.
ci_prefix_github=ci-github/home/.local/share/varnel/wine-prefix
ci_prefix_gitlab=ci-gitlab/.varnel-wine-prefix
ci_job() {  # github|gitlab
    local kind=$1 job="$work/ci-$1" runner cache
    mkdir -p "$job/plugins" "$job/home"
    cp "$plugins/Orange/build-msvc-Release/OrangeCounter.dll" "$job/plugins/"
    /usr/bin/python3 "$source_dir/tests/sdk/ci-job-commands.py" "$source_dir/docs/ci.md" "$kind" | grep -v 'apt-get' \
        >"$job/commands.sh"
    # What each runner sets: GitHub its variables (the checker then writes the step summary).
    runner=(CI_PROJECT_DIR="$job" GITHUB_ACTIONS=)
    [ "$kind" = gitlab ] || runner=(GITHUB_ACTIONS=true GITHUB_STEP_SUMMARY="$job/summary.md")
    wait_for_prefix
    check "$kind: the job's commands run and pass" bash -c '
        cd "$1" && shift 2 && env -u XDG_DATA_HOME -u VARNEL_WINEPREFIX HOME="$PWD/home" PATH="$0:$PATH" "$@" \
            bash -e commands.sh' "$work/deb root/usr/bin" "$job" _ "${runner[@]}" >"$job/output.txt" 2>&1
    cat "$job/output.txt" >>"$log"
    check "$kind: the job checks the plug-ins folder" grep -q 'varnel-host --check .* plugins$' "$job/commands.sh"
    check "$kind: its JUnit report is valid" xmllint --noout --schema "$source_dir/tests/checker/junit-10.xsd" \
        "$job/varnel-check.xml"
    check "$kind: its SARIF log is valid" quiet /usr/bin/python3 "$source_dir/tests/checker/validate-json.py" \
        "$source_dir/tests/checker/sarif-2.1.0.schema.json" "$job/varnel-check.sarif"
    cache=ci_prefix_$kind
    VARNEL_WINEPREFIX="$work/${!cache}" "$prefix/lib/varnel/wine-run.sh" --stop
}
ci_prefix_is_the_caches() {  # github|gitlab
    local cache=ci_prefix_$1
    grep -qxF "$work/${!cache}" "$work/ci-$1/output.txt" && test -f "$work/${!cache}/system.reg"
}

# The installed varnel-host makes its Wine prefix in the user's data folder on its first use
# (--prepare): here in a data folder of this job's own, while the rest of the test runs.
fresh_wine_prefix() {
    local data="$work/fresh data home"
    check "the installed varnel-host makes its Wine prefix in the user's data folder (--prepare)" \
        bash -c 'XDG_DATA_HOME="$5" "$1" --prepare >"$3" 2>>"$4" && test "$(cat "$3")" = "$2" -a -f "$2/system.reg"' _ \
            "$prefix/bin/varnel-host" "$data/varnel/wine-prefix" "$work/fresh-prepared.txt" "$log" "$data"
    VARNEL_WINEPREFIX="$data/varnel/wine-prefix" "$prefix/lib/varnel/wine-run.sh" --stop
}

# What runs when: the jobs side by side, their results shown in the order of the parts above.
phase "install"
installed_sdk
start_job fresh-prefix fresh_wine_prefix
exec 8>"$work/prefix.lock"
flock 8
start_job prefix prepared_wine_prefix
exec 8>&-
mistake_sources
for row in "${mistakes[@]}"; do
    start_job "mistake-${row%%|*}" mistake_row "$row"
done
start_job packages packaged_sdk
phase "new-plugin"
new_plugin
for build in $template_builds; do
    start_job "template-${build/:/-}" template_build "${build%%:*}" "${build#*:}"
done
start_job version-and-subproject version_and_subproject
finish_job template-msvc-Release
start_job checker-output checker_output
finish_job packages
start_job lintian lintian_on_the_deb
start_job template-from-deb template_from_deb
start_job ci-github ci_job github
start_job ci-gitlab ci_job gitlab
collect_job prefix
for build in $template_builds; do
    collect_job "template-${build/:/-}"
done
phase "debug information and profiles"
debug_information
collect_job checker-output
collect_job version-and-subproject
for row in "${mistakes[@]}"; do
    collect_job "mistake-${row%%|*}"
done
collect_job packages
collect_job lintian
collect_job template-from-deb
collect_job ci-github
collect_job ci-gitlab
collect_job fresh-prefix
check "github: the step summary has the checks' table" grep -q '^| frames | PASS |' "$work/ci-github/summary.md"
check "github: the prefix is where the job's cache keeps it" ci_prefix_is_the_caches github
check "gitlab: the prefix is where the job's cache keeps it" ci_prefix_is_the_caches gitlab

phase "end"
# The session's wineservers (the prefix's and its clones') stop while the rest of the work goes.
VARNEL_WINEPREFIX="$XDG_DATA_HOME/varnel/wine-prefix" "$prefix/lib/varnel/wine-run.sh" --stop &
stopping=$!
echo "sdk: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && find "$work" -mindepth 1 -maxdepth 1 ! -name "$(basename "$XDG_DATA_HOME")" -exec rm -rf {} +
wait "$stopping"
[ "$failed" -eq 0 ] && rm -rf "$work"
[ "$failed" -eq 0 ]
