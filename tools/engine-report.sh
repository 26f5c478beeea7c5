#!/usr/bin/env bash
# Prints how fast the console engine runs code beside Unicorn with no hook (varnel-console-speed),
# then what running a module costs on each engine, measured in one go: the instructions each
# operation executes on the console engine (the same on every machine and run) with the least time
# they take on the console's 733 MHz CPU, and the wall time of a normal run and of a whole
# conformance check on the console engine beside the Windows engine (the median of --rounds runs,
# 5 by default, with Wine's session started first so that its start is not counted); before those,
# what Wine costs a Windows-engine run, cold and warm, a frame, and checks side by side (with the
# processor time of the wineservers they share), each beside its goal. A report, not a test: the
# times are this machine's and vary from run to run.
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
speed=$root/build/tools/tools/console-engine/varnel-console-speed
echo "== the console engine's speed beside Unicorn with no hook (instructions a second, median of 3)"
if [ -x "$speed" ]; then
    "$speed" --rounds 3 | sed 's/^/  /'
else
    echo "  not built: make tools"
fi

# What Wine costs the Windows engine, against the goals, for the first module: a run, cold (no
# Wine session yet) and warm, beside a program that only loads the module (varnel-load-only.exe)
# run the same way; a frame of a module whose frames do nothing; and 50 conformance checks side by
# side beside one after another (once: fifty checks take a while).
wine_run=$root/tools/wine-run.sh
load_only=$root/build/gnu/tools/windows-engine/varnel-load-only.exe
# milliseconds COMMAND...: the wall time of one run, or nothing when it failed.
milliseconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || return 0
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
# median_ms [--cold] COMMAND...: the median of rounds runs in milliseconds, each after stopping
# Wine's session with --cold; nothing when a run failed.
median_ms() {
    local cold= times=() time
    [ "$1" = --cold ] && { cold=1; shift; }
    for ((i = 0; i < rounds; i++)); do
        [ -z "$cold" ] || "$wine_run" --stop >/dev/null 2>&1
        time=$(milliseconds "$@")
        [ -n "$time" ] || return 0
        times+=("$time")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p"
}
# wineservers: the process ids of the wineservers of the prefix and of its clones; wineserver_ticks:
# the processor time each has used so far, in clock ticks ("PID TICKS" lines); ticks_since BEFORE:
# what those running now used since BEFORE (one that ended meanwhile is not counted: a clone's
# wineserver stays a minute after its last program).
wineservers() {
    local prefix=${VARNEL_WINEPREFIX:-$root/build/wine-prefix} clone pid
    prefix=${prefix%/}
    local names=(-e "WINEPREFIX=$prefix")
    for clone in "$prefix.pool"/*/; do
        names+=(-e "WINEPREFIX=${clone%/}")
    done
    for pid in $(grep -lxzF "${names[@]}" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && echo "$pid"
    done
    return 0
}
wineserver_ticks() {
    local pid fields
    for pid in $(wineservers); do
        fields=$(cut -d' ' -f14,15 "/proc/$pid/stat" 2>/dev/null) || continue
        echo "$pid $((${fields% *} + ${fields#* }))"
    done
}
ticks_since() {
    awk 'NR == FNR { before[$1] = $2; next } { total += $2 - before[$1] } END { print total + 0 }' \
        <(printf '%s\n' "$1") <(wineserver_ticks)
}
# against NUMBER BASE GOAL: "N.NN times (goal: at most GOAL)", or why there is no figure.
against() {
    if [ -z "$1" ] || [ -z "$2" ]; then
        echo "no figure: a run failed"
    else
        awk -v a="$1" -v b="$2" -v goal="$3" 'BEGIN { printf "%.2f times (goal: at most %s)", a / (b > 0 ? b : 1), goal }'
    fi
}
if [ $# -gt 0 ] && [ -f "$load_only" ]; then
    module=$1
    "$wine_run" --prepare >/dev/null 2>&1 || true
    echo "== what Wine costs a run on the Windows engine ($module, median of $rounds)"
    cold_load=$(median_ms --cold "$wine_run" "$load_only" "$module")
    cold_run=$(median_ms --cold "$host" "$module")
    printf '  %-44s %s ms, a program that only loads the module %s ms: %s\n' "a cold run (no Wine session yet)" \
        "${cold_run:-?}" "${cold_load:-?}" "$(against "$cold_run" "$cold_load" 1.3)"
    "$wine_run" --start >/dev/null 2>&1 || true
    warm_load=$(median_ms "$wine_run" "$load_only" "$module")
    warm_run=$(median_ms "$host" "$module")
    printf '  %-44s %s ms, a program that only loads the module %s ms: %s\n' "a warm run (the session running)" \
        "${warm_run:-?}" "${warm_load:-?}" "$(against "$warm_run" "$warm_load" 2)"
    frames=20000
    none=$(median_ms "$host" --quiet --frames 0 "$module")
    many=$(median_ms "$host" --quiet --frames "$frames" "$module")
    if [ -n "$none" ] && [ -n "$many" ]; then
        awk -v a="$many" -v b="$none" -v n="$frames" 'BEGIN { printf "  %-44s %.4f ms (goal: at most 0.02 ms)\n",
            "a frame (its frames do nothing)", (a - b) / n }'
    else
        echo "  a frame: no figure, a run failed"
    fi
    # A check that did not pass (its verdict may be the machine's load: a timeout) is counted.
    # Beside the times, what the wineservers of the prefix and its clones (tools/wine-run.sh) spent
    # of the processor meanwhile: each serves its processes on one thread.
    checks=50
    failures=$(mktemp)
    one_check() { "$host" --check "$module" >/dev/null 2>&1 || echo failed >>"$failures"; }
    servers_before=$(wineserver_ticks)
    start=$(date +%s%N)
    for ((c = 0; c < checks; c++)); do
        one_check
    done
    end=$(date +%s%N)
    one_by_one=$(((end - start) / 1000000))
    servers_one_by_one=$(ticks_since "$servers_before")
    servers_before=$(wineserver_ticks)
    start=$(date +%s%N)
    for ((c = 0; c < checks; c++)); do
        one_check &
    done
    wait
    end=$(date +%s%N)
    side_by_side=$(((end - start) / 1000000))
    servers_side_by_side=$(ticks_since "$servers_before")
    awk -v a="$one_by_one" -v b="$side_by_side" -v n="$checks" 'BEGIN { printf "  %-44s %.1f s side by side, %.1f s one after another: %.2f times as fast (goal: at least 4)\n",
        n " checks (--check)", b / 1000, a / 1000, a / (b > 0 ? b : 1) }'
    awk -v a="$servers_one_by_one" -v b="$servers_side_by_side" -v t="$(getconf CLK_TCK)" -v n="$(wineservers | wc -l)" \
        'BEGIN { printf "  %-44s %.1f s side by side (%d wineservers), %.1f s one after another\n",
        "  the processor time of their wineservers", b / t, n, a / t }'
    [ ! -s "$failures" ] || echo "  ($(wc -l <"$failures") of the $((2 * checks)) checks did not pass, so these times are not the module's)"
    rm -f "$failures"
fi

# Wine's session for the Windows engine's runs, stopped again at the end.
"$wine_run" --start >/dev/null 2>&1 || true
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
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
