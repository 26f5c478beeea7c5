#!/usr/bin/env bash
# Runs the console engine twice with a profile of the same plug-in and checks that the profile is
# the same both times (it counts instructions, not time), that the flat profile's first function
# row and a line of the folded stacks match what is expected, and that the folded stacks add up to
# the instructions the flat profile counts and to those the cost lines count (each operation's
# mean times its calls: exact for a plug-in whose calls of one operation cost the same).
# Usage: check-profile.sh STATUS TOP_PATTERN FOLDED_PATTERN CONSOLE_HOST ARGUMENTS... PLUGIN.dll
expected_status=$1 top_pattern=$2 folded_pattern=$3
shift 3
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
for run in 1 2; do
    "$@" --profile --profile-out "$work/folded-$run" >"$work/out-$run" 2>&1
    status=$?
    if [ "$status" -ne "$expected_status" ]; then
        echo "run $run: exit status $status (expected $expected_status):"
        cat "$work/out-$run"
        exit 1
    fi
    sed -n '/^console profile: /,$p' "$work/out-$run" >"$work/profile-$run"
done
if ! cmp -s "$work/folded-1" "$work/folded-2" || ! cmp -s "$work/profile-1" "$work/profile-2"; then
    echo "the profile differs between two runs:"
    diff "$work/profile-1" "$work/profile-2"
    diff "$work/folded-1" "$work/folded-2"
    exit 1
fi
top=$(sed -n '3p' "$work/profile-1")
if ! grep -Eq -- "$top_pattern" <<<"$top"; then
    echo "the costliest function's row does not match $top_pattern:"
    cat "$work/profile-1"
    exit 1
fi
if ! grep -Eq -- "$folded_pattern" "$work/folded-1"; then
    echo "no folded stack matches $folded_pattern:"
    cat "$work/folded-1"
    exit 1
fi
counted=$(sed -n '1s/^console profile: the plug-in.s \([0-9]*\) instructions.*/\1/p' "$work/profile-1")
folded=$(awk '{ sum += $NF } END { print sum + 0 }' "$work/folded-1")
costs=$(sed -n '/^console cost: /,/^console profile: /p' "$work/out-1" | awk '
    /^  [^:]+: [0-9]+ instructions/ && !/^  frame:/ {
        calls = 1
        if (match($0, /mean of [0-9]+ calls/)) calls = substr($0, RSTART + 8, RLENGTH - 14)
        split($0, parts, ": "); split(parts[2], words, " "); sum += words[1] * calls
    }
    END { print sum + 0 }')
if [ -z "$counted" ] || [ "$counted" -ne "$folded" ] || [ "$counted" -ne "$costs" ]; then
    echo "the folded stacks hold $folded instructions, the flat profile counts ${counted:-none}, the costs $costs:"
    cat "$work/out-1" "$work/folded-1"
    exit 1
fi
