#!/usr/bin/env bash
# Prints how fast the console engine runs code beside Unicorn with no hook (varnel-console-speed),
# then what running a module costs on each engine, measured in one go: the instructions each
# operation executes on the console engine (the same on every machine and run) with the least time
# they take on the console's 733 MHz CPU, and the wall time of a normal run and of a whole
# conformance check on the console engine beside the Windows engine (the median of --rounds runs,
# 5 by default, with Wine's session started first so that its start is not counted). A report, not
# a test: the times are this machine's and vary from run to run.
#
# Usage: tools/engine-report.sh [--rounds N] MODULE.dll...
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
host=$root/varnel-host
rounds=5
if [ "${1:-}" = --rounds ]; then
    if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
        echo "engine-report.sh: --rounds takes a whole number from 1" >&2
        exit 2
    fi
    rounds=$2
    shift 2
fi

# median_seconds COMMAND...: the median wall time of rounds runs of the command, in seconds, or
# "failed (status N)" when a run did not succeed: a time is only given for runs that did.
median_seconds() {
    local times=() start end status
    for ((i = 0; i < rounds; i++)); do
        start=$(date +%s%N)
        status=0
        "$@" >/dev/null 2>&1 || status=$?
        end=$(date +%s%N)
        if [ "$status" -ne 0 ]; then
            echo "failed (status $status)"
            return
        fi
        times+=($(((end - start) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p" | awk '{printf "%.3f s", $1 / 1000}'
}

# How fast the console engine runs a plug-in's code (an integer, an x87 and a memory-copy loop)
# beside Unicorn running the same loops with no hook, against the goals.
speed=$root/build/tools/tools/console-host/varnel-console-speed
echo "== the console engine's speed beside Unicorn with no hook (instructions a second, median of 3)"
if [ -x "$speed" ]; then
    "$speed" --rounds 3 | sed 's/^/  /'
else
    echo "  not built: make tools"
fi

# Wine's session for the Windows engine's runs, stopped again at the end.
"$root/tools/wine-run.sh" --start >/dev/null 2>&1 || true
trap '"$root/tools/wine-run.sh" --stop >/dev/null 2>&1 || true' EXIT
for module in "$@"; do
    echo "== $module"
    echo "console engine, 600 frames:"
    if run=$("$host" --console --frames 600 "$module" 2>&1); then
        sed -n '/^console cost:/,$p' <<<"$run" | sed 's/^/  /'
    else
        echo "  the run failed (status $?): $(tail -n 1 <<<"$run")"
    fi
    printf '%-38s %-14s %s\n' "wall time (median of $rounds)" "console" "windows"
    printf '%-38s %-14s %s\n' "  a run, 600 frames" \
        "$(median_seconds "$host" --console --frames 600 "$module")" \
        "$(median_seconds "$host" --frames 600 "$module")"
    printf '%-38s %-14s %s\n' "  a whole --check (default level)" \
        "$(median_seconds "$host" --check --engine console "$module")" \
        "$(median_seconds "$host" --check --engine windows "$module")"
done
