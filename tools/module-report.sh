#!/usr/bin/env bash
# Prints what each Windows module costs a host: its size on disk and in memory, its sections,
# exports and imports, against the project's goals (at most 3,072 bytes in the file and 16 KiB of
# image, one imported DLL, two imported functions, relocatable and NX-compatible). The goals are
# those of the MSVC-ABI modules; the g++ ones are shown against them too, for comparison. A
# report, not a test: it always succeeds when the files can be read. The modules are read by the
# checking tools' varnel-module (build it with `make tools`; VARNEL_MODULE_PROGRAM names another).
#
# Usage: tools/module-report.sh MODULE.dll...
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
describe=${VARNEL_MODULE_PROGRAM:-$root/build/tools/tools/checker/varnel-module}
size_goal=3072
image_goal=16384
verdict() { if [ "$1" -le "$2" ]; then echo "within goal $2"; else echo "OVER goal $2"; fi; }
# The values of one kind of line of a module's description.
facts() { sed -n "s/^$1 //p" <<<"$description"; }

for module in "$@"; do
    description=$("$describe" --describe "$module")
    size=$(facts size)
    imports=$(facts import)
    exports=$(facts export)
    dlls=$(cut -d' ' -f1 <<<"$imports" | sort -uf | grep -c . || true)
    functions=$(grep -c . <<<"$imports" || true)
    if grep -q '^[0-9]* ?' <<<"$exports"; then abi="MSVC C++ ABI (decorated names)"; else abi="g++ C++ ABI"; fi
    flags=()
    [ "$(facts dynamic-base)" = yes ] && flags+=(relocatable)
    [ "$(facts nx-compatible)" = yes ] && flags+=(NX-compatible)
    echo "== $module"
    echo "ABI:        $abi"
    echo "size:       $size bytes ($(verdict "$size" $size_goal))"
    echo "image:      $(facts image-size) bytes SizeOfImage ($(verdict "$(facts image-size)" $image_goal)), preferred base $(facts base)"
    echo "loading:    ${flags[*]:-neither relocatable nor NX-compatible}"
    echo "sha256:     $(sha256sum "$module" | cut -d' ' -f1)"
    echo "imports:    $dlls DLL ($(verdict "$dlls" 1)), $functions functions ($(verdict "$functions" 2))"
    while read -r dll function; do echo "              $dll $function"; done < <(facts import)
    echo "sections:"
    while read -r name _ raw_size _; do
        printf "              %-8s %5d bytes in the file\n" "$name" "$raw_size"
    done < <(facts section)
    echo "exports:    $(grep -c . <<<"$exports" || true)"
    while read -r ordinal name _; do printf "              @%-3s %s\n" "$ordinal" "$name"; done < <(facts export)
done
