#!/usr/bin/env bash
# Runs a 32-bit Windows program under Wine in the project's private Wine prefix, or in a clone of it.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGUMENT...]
#        tools/wine-run.sh --prepare  creates the prefix if needed, and nothing else
#        tools/wine-run.sh --start    also starts a session that stays until --stop: a wineserver
#                                     and Wine's service processes, their output going nowhere
#                                     (tests share it: ctest waits for a test's output pipes to
#                                     close, which services started by the test would hold open);
#                                     run again while the session lives, it returns at once
#        tools/wine-run.sh --stop     stops the wineserver of the prefix and of each of its clones,
#                                     and returns once they are gone
#
# The prefix is build/wine-prefix of the source tree unless VARNEL_WINEPREFIX names another. Its
# first use creates it, which takes a few seconds. Wine's own messages, Mono and Gecko prompts
# stay off, so that the program's output is all there is, and so does Wine's crash debugger: a
# program that faults ends with the fault's code, as it would on Windows without a debugger.
#
# One wineserver serves every process of its prefix, on one thread, and every Wine process asks it
# for much as it starts: programs run side by side wait for it in turn. So a program runs in the
# prefix itself when no other program of this script runs there (waiting up to 20 ms for the one
# before it to give it back), and otherwise in the first free one of its clones, PREFIX.pool/1 to
# PREFIX.pool/N-1, each with a wineserver of its own (VARNEL_WINE_PREFIXES=N, by default half the
# machine's cores and at most 8; 1 runs every program in the prefix itself). A clone is made on its
# first use, in a moment, of hard links to the prefix's files (where the file system has none,
# copies, sharing blocks where it can), but for the registry, which it copies: Wine writes the
# registry to a new file that replaces the old, and in a run writes no other file of the prefix.
# The clone's own update stamp keeps Wine from updating it in place; a clone of a prefix that has
# changed since (made anew, or updated by a new Wine) is made again. A clone's wineserver and
# services start on its first use with their output going nowhere, as --start's do, and end a
# minute after its last program, or at --stop. When every prefix is taken, a program shares one.
# The lock that takes a prefix is a file lock, held by a process that the kernel ends with the
# program however the program ends, and never by a Wine process, so that no process the program
# leaves behind (Wine's services) holds it.
set -euo pipefail

# (The folder of this script without a dirname process: every Wine program starts here.)
case $0 in
    */*) here=${0%/*} ;;
    *) here=. ;;
esac
root=$(cd "$here/.." && pwd)
base="${VARNEL_WINEPREFIX:-$root/build/wine-prefix}"
[ "$base" = / ] || base=${base%/}
pool=$base.pool
export WINEPREFIX=$base
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win32
# Wine reads command lines and file names in the character set of the locale, and the paths here
# are UTF-8: without a UTF-8 locale (a bare CI environment) a path with letters outside ASCII
# would reach the program garbled.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi

if [ "${1:-}" = "--stop" ]; then
    # Every wineserver is told to end first, then each is waited for.
    prefixes=()
    [ -d "$base" ] && prefixes+=("$base")
    for clone in "$pool"/*/; do
        [ -d "$clone" ] && prefixes+=("${clone%/}")
    done
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    done
    exit 0
fi

# The prefix's own folder is made here: Wine refuses to make one itself in a folder its user does
# not own (the system's temporary folder, a CI job's cache folder), but takes one that exists.
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/.varnel-debugger-off" ]; then
    # Create the prefix once, quietly, before the program's output begins, and turn off the
    # debugger that Wine would otherwise start for an unhandled fault. When Wine cannot, its own
    # words say why, on standard error.
    wine_log=$(mktemp "${TMPDIR:-/tmp}/varnel-wineboot.XXXXXX")
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >"$wine_log" 2>&1 || true; }
    aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    if ! wine reg add "$aedebug" /v Auto /t REG_SZ /d 0 /f >>"$wine_log" 2>&1; then
        grep -E '^(wine|err:|[0-9a-f]{4}:err)' "$wine_log" | head -n 3 >&2 || true
        rm -f "$wine_log"
        exit 1
    fi
    rm -f "$wine_log"
    wine reg delete "$aedebug" /v Debugger /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.varnel-debugger-off"
fi
if [ ! -f "$WINEPREFIX/.varnel-no-time-zones" ]; then
    # Without Windows' table of time zones: every Wine process looks for the zone that matches the
    # machine's by reading the whole table from the wineserver as it starts, some 450 requests of
    # its 780, which side by side runs wait for in turn. Wine then takes the zone's bias from the
    # machine itself, and nothing here shows local time. (A Wine update's wineboot may bring the
    # table back, which only costs time.)
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Time Zones' /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.varnel-no-time-zones"
fi
# How a Windows program of this prefix runs, for varnel-host, which starts wine itself (without a
# shell in between) once the prefix is whole: the settings above, written last.
environment="WINEDEBUG=$WINEDEBUG
WINEDLLOVERRIDES=$WINEDLLOVERRIDES
WINEARCH=$WINEARCH"
if [ ! -f "$WINEPREFIX/.varnel-wine-environment" ] || [ "$(<"$WINEPREFIX/.varnel-wine-environment")" != "$environment" ]; then
    printf '%s\n' "$environment" >"$WINEPREFIX/.varnel-wine-environment.$$" &&
        mv -f "$WINEPREFIX/.varnel-wine-environment.$$" "$WINEPREFIX/.varnel-wine-environment"
fi
[ "${1:-}" = "--prepare" ] && exit 0
if [ "${1:-}" = "--start" ]; then
    # A second wineserver on the prefix declines to start, which is fine.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1
    exit 0
fi

# How many prefixes programs run in side by side: the prefix and its clones.
prefixes=${VARNEL_WINE_PREFIXES:-}
if ! [[ $prefixes =~ ^[1-9][0-9]?$ ]]; then
    prefixes=$(($(nproc 2>/dev/null || echo 2) / 2))
    [ "$prefixes" -ge 1 ] || prefixes=1
    [ "$prefixes" -le 8 ] || prefixes=8
fi
# What a clone was made from: the prefix's folder, its marks (made with the prefix) and its update
# stamp; a clone whose record differs is made again.
origin() {
    printf '%s %s %s\n' "$(stat -c %i "$base")" \
        "$(stat -c '%i %y' "$base/.varnel-debugger-off" "$base/.varnel-no-time-zones" | tr '\n' ' ')" \
        "$(cat "$base/.update-timestamp" 2>/dev/null)"
}
# make_clone CLONE: a new clone of the prefix, made beside it and then put in place, so that a
# clone is whole or not there.
make_clone() {
    local made=$1.making file
    [ ! -d "$1" ] || WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
    rm -rf -- "$made" "$1"
    cp -al -- "$base" "$made" 2>/dev/null || { rm -rf -- "$made"; cp -a --reflink=auto -- "$base" "$made"; } || return 1
    # The files Wine writes to the prefix in a run, as copies of their own; the pointer to the
    # prefix's server folder (a Debian addition) is the clone's own to make.
    for file in system.reg user.reg userdef.reg; do
        [ ! -f "$made/$file" ] || cp --remove-destination -- "$base/$file" "$made/$file" || return 1
    done
    rm -f -- "$made/wineserver" "$made/.update-timestamp"
    echo disable >"$made/.update-timestamp"
    origin >"$made/.varnel-clone-of"
    mv -- "$made" "$1"
}
# start_clone_session CLONE: its wineserver and services, unless they run, their output going
# nowhere; they end a minute after the last program, or at --stop.
start_clone_session() {
    local status=0
    WINEPREFIX=$1 wineserver -p60 </dev/null >/dev/null 2>&1 || status=$?
    # 0: a new wineserver, whose services start now; 2: it was running.
    [ "$status" -ne 0 ] || WINEPREFIX=$1 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

lock=
if [ "$prefixes" -gt 1 ] && { [ -d "$pool" ] || mkdir -p "$pool" 2>/dev/null; }; then
    chosen=
    for ((slot = 0; slot < prefixes; slot++)); do
        { exec {lock}>>"$pool/$slot.lock"; } 2>/dev/null || break
        # The prefix itself is waited for a moment: the program before this one gives it back as
        # the kernel gets to ending the process that holds its lock.
        wait_for=-n
        [ "$slot" -gt 0 ] || wait_for="-w 0.02"
        if flock $wait_for -x "$lock"; then
            chosen=$slot
            break
        fi
        exec {lock}>&-
        lock=
    done
    if [ -z "$chosen" ]; then
        # Every prefix is taken: this program shares one.
        chosen=$(($$ % prefixes))
        { exec {lock}>>"$pool/$chosen.lock"; } 2>/dev/null && flock -s "$lock" || lock=
    fi
    if [ -n "$lock" ] && [ "$chosen" -gt 0 ]; then
        clone=$pool/$chosen
        if [ "$(cat "$clone/.varnel-clone-of" 2>/dev/null)" != "$(origin)" ]; then
            # Made only by the one that holds it alone.
            if flock -n -x "$lock" && make_clone "$clone"; then
                :
            else
                rm -rf -- "$clone.making"
                clone=
            fi
        fi
        if [ -n "$clone" ]; then
            start_clone_session "$clone" {lock}>&-
            export WINEPREFIX=$clone
        fi
    fi
    if [ -n "$lock" ]; then
        # The lock goes with the program: a process that holds it for as long as the program's
        # (this script's) process lives, ended by the kernel as the program ends; it ends at once
        # if the program ended before it could ask for that. Others may share the prefix once it
        # holds the lock shared.
        setpriv --pdeathsig KILL -- sh -c '[ "$PPID" = "$0" ] && flock -s "$1" && exec sleep infinity' "$$" "$lock" \
            </dev/null >/dev/null 2>&1 &
        exec wine "$@" {lock}>&-
    fi
fi
exec wine "$@"
