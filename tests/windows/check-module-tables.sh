#!/usr/bin/env bash
# Reads the headers, export and import tables of the modules of one C++ ABI from their files and
# checks them against the goals and against the ABI's export list: each module exports exactly
# the names of EXPORTS.def under its ordinals, nothing else, and imports only the process heap.
#
# Usage: check-module-tables.sh [--base ADDRESS] [--max-size BYTES] [--max-image BYTES]
#                               EXPORTS.def MODULE.dll...
#   --base: the preferred base every module must have; --max-size, --max-image: the most bytes a
#   module may have in its file and as SizeOfImage.
set -uo pipefail

base=
max_size=
max_image=
while [ $# -gt 0 ]; do
    case $1 in
        --base) base=$2; shift 2 ;;
        --max-size) max_size=$2; shift 2 ;;
        --max-image) max_image=$2; shift 2 ;;
        *) break ;;
    esac
done
def=$1
shift
source "$(dirname "$0")/../lib/checks.sh"

# "ordinal name" per export, in ordinal order. An address-table entry without an address exports
# nothing (lld-link leaves one at ordinal 0), so it is not listed.
exports_of() {
    llvm-readobj --coff-exports "$1" |
        awk '/Ordinal:/ {ordinal = $2; name = ""} /Name:/ {name = $2} /RVA:/ && $2 != "0x0" {print ordinal, name}'
}
# "dll function" per import.
imports_of() {
    llvm-readobj --coff-imports "$1" |
        awk '/^ *Name:/ {dll = $2} /Symbol:/ {print dll, $2}'
}
# "ordinal name" per entry of the export list, in ordinal order.
listed_exports() {
    awk '/^[ \t]*EXPORTS/ {on = 1; next}
         on && NF && $1 !~ /^;/ {for (i = 2; i <= NF; ++i) if ($i ~ /^@/) print substr($i, 2), $1}' "$1" |
        sort -n
}
headers_of() {
    llvm-readobj --file-headers --sections "$1"
}

for module in "$@"; do
    name=$(basename "$(dirname "$module")")/$(basename "$module")
    if [ ! -f "$module" ]; then
        check "$name: the module was built ($module)" false
        continue
    fi
    headers=$(headers_of "$module")
    check "$name: 32-bit x86" grep -q 'Machine: IMAGE_FILE_MACHINE_I386' <<<"$headers"
    check "$name: PE32 optional header" grep -q 'Magic: 0x10B' <<<"$headers"
    check "$name: a DLL" grep -q 'IMAGE_FILE_DLL' <<<"$headers"
    check "$name: may be loaded at any base" grep -q 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE' <<<"$headers"
    check "$name: NX-compatible" grep -q 'IMAGE_DLL_CHARACTERISTICS_NX_COMPAT' <<<"$headers"
    check "$name: has base relocations" grep -q 'Name: .reloc' <<<"$headers"
    check "$name: base relocations are not stripped" bash -c "! grep -q IMAGE_FILE_RELOCS_STRIPPED <<<\"\$1\"" _ "$headers"

    if [ -n "$base" ]; then
        check "$name: preferred base $base" grep -qi "ImageBase: $base\$" <<<"$headers"
    fi
    if [ -n "$max_size" ]; then
        check "$name: at most $max_size bytes in the file" test "$(stat -c %s "$module")" -le "$max_size"
    fi
    if [ -n "$max_image" ]; then
        check "$name: at most $max_image bytes of image" \
            test "$(awk '/SizeOfImage:/ {print $2}' <<<"$headers")" -le "$max_image"
    fi

    exports=$(exports_of "$module")
    check "$name: LoaderPluginFactory is ordinal 1" grep -qx '1 LoaderPluginFactory' <<<"$exports"
    check "$name: exactly the names of $(basename "$def") are exported, under its ordinals" \
        diff -u <(listed_exports "$def") <(sort -n <<<"$exports")

    imports=$(imports_of "$module")
    check "$name: imports from kernel32 alone" \
        bash -c '[ -z "$(grep -v -i "^kernel32.dll " <<<"$1")" ]' _ "$imports"
    check "$name: imports the process heap and nothing else" \
        bash -c '[ -z "$(grep -v -E " (GetProcessHeap|HeapAlloc)$" <<<"$1")" ]' _ "$imports"
done


echo "module tables: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
