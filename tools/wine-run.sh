#!/usr/bin/env bash
# Runs a 32-bit Windows program under Wine in the project's private Wine prefix.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGUMENT...]
#        tools/wine-run.sh --prepare  creates the prefix if needed, and nothing else
#        tools/wine-run.sh --start    also starts a session that stays until --stop: a wineserver
#                                     and Wine's service processes, their output going nowhere
#                                     (tests share it: ctest waits for a test's output pipes to
#                                     close, which services started by the test would hold open);
#                                     run again while the session lives, it returns at once
#        tools/wine-run.sh --stop     stops the prefix's wineserver, and returns once it is gone
#
# The prefix is build/wine-prefix of the source tree unless VARNEL_WINEPREFIX names another. Its
# first use creates it, which takes a few seconds. Wine's own messages, Mono and Gecko prompts
# stay off, so that the program's output is all there is, and so does Wine's crash debugger: a
# program that faults ends with the fault's code, as it would on Windows without a debugger.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${VARNEL_WINEPREFIX:-$root/build/wine-prefix}"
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
    [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; } || true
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
exec wine "$@"
