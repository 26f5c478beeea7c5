#!/usr/bin/env bash
# Reads the headers, export and import tables of the modules of one C++ ABI from their files and
# checks them against the goals and against the ABI's export list: each module exports exactly
# the names of EXPORTS.def under its ordinals (the tables as DATA), nothing else, and imports only
# the process heap. The files are read by the checking tools' varnel-module.
#
# Usage: check-module-tables.sh --reader VARNEL_MODULE [--base ADDRESS] [--max-size BYTES]
#                               [--max-image BYTES] EXPORTS.def MODULE.dll...
#   --base: the preferred base every module must have; --max-size, --max-image: the most bytes a
#   module may have in its file and as SizeOfImage.
set -uo pipefail

reader=
base=
max_size=
max_image=
while [ $# -gt 0 ]; do
    case $1 in
        --reader) reader=$2; shift 2 ;;
        --base) base=$2; shift 2 ;;
        --max-size) max_size=$2; shift 2 ;;
        --max-image) max_image=$2; shift 2 ;;
        *) break ;;
    esac
done
def=$1
shift
source "$(dirname "$0")/../lib/checks.sh"

# The values of one kind of line of the module's description ("export ORDINAL NAME [DATA]",
# "import DLL FUNCTION", "dll yes", ...).
facts() { sed -n "s/^$1 //p" <<<"$description"; }
# "ordinal name [DATA]" per entry of the export list, in ordinal order.
listed_exports() {
    awk '/^[ \t]*EXPORTS/ {on = 1; next}
         on && NF && $1 !~ /^;/ {for (i = 2; i <= NF; ++i) if ($i ~ /^@/) print substr($i, 2), $1 ($NF == "DATA" ? " DATA" : "")}' "$1" |
        sort -n
}

for module in "$@"; do
    name=$(basename "$(dirname "$module")")/$(basename "$module")
    if [ ! -f "$module" ]; then
        check "$name: the module was built ($module)" false
        continue
    fi
    description=$("$reader" --describe "$module")
    check "$name: 32-bit x86" test "$(facts machine)" = i386
    check "$name: PE32 optional header" test "$(facts format)" = PE32
    check "$name: a DLL" test "$(facts dll)" = yes
    check "$name: may be loaded at any base" test "$(facts dynamic-base)" = yes
    check "$name: NX-compatible" test "$(facts nx-compatible)" = yes
    check "$name: has base relocations" test "$(facts base-relocations)" = yes
    check "$name: base relocations are not stripped" test "$(facts relocations-stripped)" = no

    if [ -n "$base" ]; then
        check "$name: preferred base $base" test "$(facts base)" = "$(printf '0x%X' "$base")"
    fi
    if [ -n "$max_size" ]; then
        check "$name: at most $max_size bytes in the file" test "$(facts size)" -le "$max_size"
    fi
    if [ -n "$max_image" ]; then
        check "$name: at most $max_image bytes of image" test "$(facts image-size)" -le "$max_image"
    fi

    exports=$(facts export)
    check "$name: LoaderPluginFactory is ordinal 1" grep -qx '1 LoaderPluginFactory' <<<"$exports"
    check "$name: exactly the names of $(basename "$def") are exported, under its ordinals" \
        diff -u <(listed_exports "$def") <(sort -n <<<"$exports")

    imports=$(facts import)
    check "$name: imports from kernel32 alone" \
        bash -c '[ -z "$(grep -v -i "^kernel32.dll " <<<"$1")" ]' _ "$imports"
    check "$name: imports the process heap and nothing else" \
        bash -c '[ -z "$(grep -v -E " (GetProcessHeap|HeapAlloc)$" <<<"$1")" ]' _ "$imports"
done


echo "module tables: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
