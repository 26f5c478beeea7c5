#!/usr/bin/env bash
# Reads the headers, export and import tables of the green and the red module from their files.
#
# Usage: check-module-tables.sh GREEN.dll RED.dll
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}

# "ordinal name" per export, in ordinal order.
exports_of() {
    llvm-readobj --coff-exports "$1" |
        awk '/Ordinal:/ {ordinal = $2} /Name:/ {print ordinal, $2}'
}
# "dll function" per import.
imports_of() {
    llvm-readobj --coff-imports "$1" |
        awk '/^ *Name:/ {dll = $2} /Symbol:/ {print dll, $2}'
}
headers_of() {
    llvm-readobj --file-headers --sections "$1"
}

for module in "$@"; do
    name=$(basename "$(dirname "$module")")/$(basename "$module")
    headers=$(headers_of "$module")
    check "$name: 32-bit x86" grep -q 'Machine: IMAGE_FILE_MACHINE_I386' <<<"$headers"
    check "$name: PE32 optional header" grep -q 'Magic: 0x10B' <<<"$headers"
    check "$name: a DLL" grep -q 'IMAGE_FILE_DLL' <<<"$headers"
    check "$name: may be loaded at any base" grep -q 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE' <<<"$headers"
    check "$name: NX-compatible" grep -q 'IMAGE_DLL_CHARACTERISTICS_NX_COMPAT' <<<"$headers"
    check "$name: has base relocations" grep -q 'Name: .reloc' <<<"$headers"
    check "$name: base relocations are not stripped" bash -c "! grep -q IMAGE_FILE_RELOCS_STRIPPED <<<\"\$1\"" _ "$headers"

    exports=$(exports_of "$module")
    check "$name: LoaderPluginFactory is ordinal 1" grep -qx '1 LoaderPluginFactory' <<<"$exports"
    check "$name: exactly the factory and the members of both classes are exported" \
        diff -u "$here/expected-exports.txt" <(cut -d' ' -f2 <<<"$exports" | LC_ALL=C sort)

    imports=$(imports_of "$module")
    check "$name: imports from kernel32 alone" \
        bash -c '[ -z "$(grep -v -i "^kernel32.dll " <<<"$1")" ]' _ "$imports"
    check "$name: imports the process heap and nothing else" \
        bash -c '[ -z "$(grep -v -E " (GetProcessHeap|HeapAlloc)$" <<<"$1")" ]' _ "$imports"
done

if [ $# -eq 2 ]; then
    check "both colours export the same names under the same ordinals" \
        diff -u <(exports_of "$1") <(exports_of "$2")
fi

echo "module tables: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
