#!/bin/sh
# Every input the fuzz target ever crashed on, through the fuzz target and every tool that reads a
# module: none may crash (a status of 128 or more), report a sanitizer finding or pass time.
#   replay-regressions.sh REGRESSIONS SYSTEM-DLLS FUZZ-TARGET LOADER-FUZZ-TARGET VARNEL-MODULE
#                         VARNEL-CPU-CHECK VARNEL-CONSOLE-HOST
regressions=$1 system=$2 target=$3 loader=$4 module=$5 cpu=$6 console=$7
failed=0 count=0
run() {
    output=$(timeout 60 "$@" 2>&1)
    status=$?
    if [ "$status" -ge 124 ] || printf '%s\n' "$output" | grep -q 'Sanitizer'; then
        echo "status $status: $*" >&2
        printf '%s\n' "$output" | tail -n 20 >&2
        failed=1
    fi
}
for input in "$regressions"/*; do
    [ -f "$input" ] || continue
    count=$((count + 1))
    run "$target" "$input"
    run "$loader" "$input"
    run "$module" --describe "$input"
    run "$module" --loader-check --system-dlls "$system" "$input"
    run "$cpu" "$input"
    run "$console" --timeout 10 "$input"
    run "$console" --relocate --timeout 10 "$input"
done
echo "$count inputs replayed"
exit $failed
