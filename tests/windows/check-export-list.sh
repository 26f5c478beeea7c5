#!/usr/bin/env bash
# Checks that a module's export list (.def) and the compiler agree: every name the list exports is
# defined by the module's object files, and the names demangle to exactly the expected members.
# A changed signature changes a decorated name, so it cannot silently drop or rename an export.
#
# Usage: check-export-list.sh EXPORTS.def EXPECTED-MEMBERS.txt [OBJECT... | @OBJECT-LIST]
#   EXPECTED-MEMBERS.txt: one demangled name per line, as llvm-undname (MSVC names) or
#   llvm-cxxfilt (g++ names) prints it; plain C names stand as they are; '#' starts a comment line.
#   MSVC names must be one per member; g++ names of the complete- and base-object constructors
#   demangle alike and count once. Without objects only the demangled names are checked.
#   @OBJECT-LIST names a file that lists the object files, one per line (another build tree's).
set -uo pipefail

def=$1
expected=$2
shift 2
if [ $# -eq 1 ] && [ "${1#@}" != "$1" ]; then
    mapfile -t objects <"${1#@}" || exit 1
    set -- "${objects[@]}"
fi
source "$(dirname "$0")/../lib/checks.sh"

# The exported names, in the order of the list.
names=$(awk '/^[ \t]*EXPORTS/ {on = 1; next} on && NF && $1 !~ /^;/ {print $1}' "$def")
check "$(basename "$def") exports names" test -n "$names"

demangle() {
    local name
    while read -r name; do
        case $name in
            \?*) llvm-undname "$name" | sed -n '2p' ;;
            _Z*) llvm-cxxfilt "$name" ;;
            *) echo "$name" ;;
        esac
    done
}
unique=cat
grep -q '^_Z' <<<"$names" && unique="uniq"
check "$(basename "$def"): the demangled names are exactly the members of $(basename "$expected")" \
    diff -u <(grep -v '^#' "$expected" | LC_ALL=C sort) <(demangle <<<"$names" | LC_ALL=C sort | $unique)
check "$(basename "$def"): no name is exported twice" \
    bash -c '[ -z "$(LC_ALL=C sort <<<"$1" | uniq -d)" ]' _ "$names"

if [ $# -gt 0 ]; then
    # Defined (not merely referenced) symbols of the objects; i386 C names carry a leading '_'.
    defined=$(llvm-nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 {print $3}' | LC_ALL=C sort -u)
    while read -r name; do
        check "$name is defined by the objects" \
            bash -c 'grep -qxF -- "$1" <<<"$2" || grep -qxF -- "_$1" <<<"$2"' _ "$name" "$defined"
    done <<<"$names"
fi

echo "export list $(basename "$def"): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
