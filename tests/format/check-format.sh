#!/usr/bin/env bash
# Every C and C++ file of the tree in the house style (.clang-format, clang-format-14): lists each
# file that differs, with the first lines of what the formatter would change, and fails then.
#   check-format.sh SOURCE-DIR [CLANG-FORMAT]
set -uo pipefail
source_dir=$1
format=${2:-clang-format-14}
cd "$source_dir" || exit 2
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
[ "${#files[@]}" -gt 0 ] || { echo "no C or C++ file found in $source_dir"; exit 1; }
unformatted=0
for file in "${files[@]}"; do
    [ -f "$file" ] || continue  # deleted in the work tree, not yet in the index
    if ! changes=$("$format" --style=file "$file" | diff -u "$file" -); then
        echo "not in the house style: $file (clang-format-14 -i $file)"
        printf '%s\n' "$changes" | sed -n '3,12p'
        unformatted=$((unformatted + 1))
    fi
done
echo "${#files[@]} files read, $unformatted not in the house style"
[ "$unformatted" -eq 0 ]
