# Copies the project's sources as a fresh clone has them: the files git tracks or would track
# (what is not ignored), as they are in the working tree, so that uncommitted changes are tested
# too; no build/, no dist/. A source tree without git is copied whole but for those two folders.
# Source it, then call
#   copy_sources SOURCE_DIR COPY_DIR
copy_sources() {
    local source=$1 copy=$2
    rm -rf "$copy" && mkdir -p "$copy" || return 1
    if command -v git >/dev/null && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
            tar --null -T - -cf -) | tar -C "$copy" -xf -
    else
        tar -C "$source" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
    fi
}
