#!/usr/bin/env bash
# Prints what each Windows module costs a host: its size on disk and in memory, its sections,
# exports and imports, against the project's goals (at most 3,072 bytes in the file and 16 KiB of
# image, one imported DLL, two imported functions, relocatable and NX-compatible). The goals are
# those of the MSVC-ABI modules; the g++ ones are shown against them too, for comparison. A
# report, not a test: it always succeeds when the files can be read.
#
# Usage: tools/module-report.sh MODULE.dll...
set -euo pipefail

size_goal=3072
image_goal=16384
verdict() { if [ "$1" -le "$2" ]; then echo "within goal $2"; else echo "OVER goal $2"; fi; }

for module in "$@"; do
    size=$(stat -c %s "$module")
    headers=$(llvm-readobj --file-headers "$module")
    image=$(awk '/SizeOfImage:/ {print $2}' <<<"$headers")
    base=$(awk '/ImageBase:/ {print $2}' <<<"$headers")
    imports=$(llvm-readobj --coff-imports "$module")
    dlls=$(grep -c '^ *Name:' <<<"$imports" || true)
    functions=$(grep -c 'Symbol:' <<<"$imports" || true)
    # Address-table entries without an address (lld-link leaves one at ordinal 0) export nothing.
    exports=$(llvm-readobj --coff-exports "$module" |
        awk '/Ordinal:/ {o = $2; n = ""} /Name:/ {n = $2} /RVA:/ && $2 != "0x0" {print "Ordinal: " o; print "Name: " n}')
    if grep -q 'Name: ?' <<<"$exports"; then abi="MSVC C++ ABI (decorated names)"; else abi="g++ C++ ABI"; fi
    flags=()
    grep -q DYNAMIC_BASE <<<"$headers" && flags+=(relocatable)
    grep -q NX_COMPAT <<<"$headers" && flags+=(NX-compatible)
    echo "== $module"
    echo "ABI:        $abi"
    echo "size:       $size bytes ($(verdict "$size" $size_goal))"
    echo "image:      $image bytes SizeOfImage ($(verdict "$image" $image_goal)), preferred base $base"
    echo "loading:    ${flags[*]:-neither relocatable nor NX-compatible}"
    echo "sha256:     $(sha256sum "$module" | cut -d' ' -f1)"
    echo "imports:    $dlls DLL ($(verdict "$dlls" 1)), $functions functions ($(verdict "$functions" 2))"
    awk '/^ *Name:/ {dll = $2} /Symbol:/ {print "              " dll " " $2}' <<<"$imports"
    echo "sections:"
    llvm-readobj --sections "$module" |
        awk '/^ *Name: / {name = $2} /RawDataSize:/ {printf "              %-8s %5d bytes in the file\n", name, $2}'
    echo "exports:    $(grep -c 'Name:' <<<"$exports" || true)"
    awk '/Ordinal:/ {o = $2} /Name:/ {printf "              @%-3s %s\n", o, $2}' <<<"$exports"
done
