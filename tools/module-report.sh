#!/usr/bin/env bash
# Prints what each Windows module costs a host: its size on disk, its sections, its exports and
# its imports, against the project's goals (at most 5 KiB, one imported DLL, two imported
# functions). A report, not a test: it always succeeds when the files can be read.
#
# Usage: tools/module-report.sh MODULE.dll...
set -euo pipefail

for module in "$@"; do
    size=$(stat -c %s "$module")
    dlls=$(llvm-readobj --coff-imports "$module" | grep -c '^ *Name:' || true)
    functions=$(llvm-readobj --coff-imports "$module" | grep -c 'Symbol:' || true)
    exports=$(llvm-readobj --coff-exports "$module" | grep -c 'Name:' || true)
    verdict() { if [ "$1" -le "$2" ]; then echo "within goal $2"; else echo "OVER goal $2"; fi; }
    echo "== $module"
    echo "size:      $size bytes ($(verdict "$size" 5120))"
    echo "sha256:    $(sha256sum "$module" | cut -d' ' -f1)"
    echo "imports:   $dlls DLL ($(verdict "$dlls" 1)), $functions functions ($(verdict "$functions" 2))"
    llvm-readobj --coff-imports "$module" | awk '/^ *Name:/ {dll = $2} /Symbol:/ {print "             " dll " " $2}'
    echo "sections:"
    llvm-readobj --sections "$module" |
        awk '/^ *Name: / {name = $2} /RawDataSize:/ {printf "             %-8s %5d bytes in the file\n", name, $2}'
    echo "exports:   $exports"
    llvm-readobj --coff-exports "$module" | awk '/Ordinal:/ {o = $2} /Name:/ {printf "             @%-3s %s\n", o, $2}'
done
