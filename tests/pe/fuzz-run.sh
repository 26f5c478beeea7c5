#!/bin/sh
# Runs the PE layer's fuzz target for SECONDS from the seed folders' DLLs, in WORK. Only a crash,
# a sanitizer report or an input that runs a minute fails the run; an input that crashed is copied
# into REGRESSIONS (the repository's folder, which the replay test reads) and named.
#   fuzz-run.sh FUZZ-TARGET SECONDS WORK REGRESSIONS SEED-FOLDER...
target=$1 seconds=$2 work=$3 regressions=$4
shift 4
mkdir -p "$work/corpus" "$work/seeds" "$work/crashes" || exit 1
for folder in "$@"; do
    find "$folder" -name '*.dll' -type f -size -4M -exec cp {} "$work/seeds/" \; 2>/dev/null
done
cp "$regressions"/* "$work/seeds/" 2>/dev/null
"$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "$work/corpus" "$work/seeds" >"$work/log" 2>&1
status=$?
grep -E '^stat::number_of_executed_units|^Done' "$work/log"
if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/log"
    for crash in "$work/crashes"/*; do
        [ -f "$crash" ] || continue
        cp "$crash" "$regressions/" && echo "kept $(basename "$crash") in $regressions for the replay test"
    done
    exit 1
fi
