#!/usr/bin/env bash
# Runs a 32-bit Windows program under Wine in the project's private Wine prefix.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGUMENT...]
#        tools/wine-run.sh --stop     stops the prefix's wineserver
#
# The prefix is build/wine-prefix of the source tree unless VARNEL_WINEPREFIX names another. Its
# first use creates it, which takes a few seconds. Wine's own messages, Mono and Gecko prompts
# stay off, so that the program's output is all there is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${VARNEL_WINEPREFIX:-$root/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

if [ "${1:-}" = "--stop" ]; then
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Create the prefix once, quietly, before the program's output begins.
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
fi
exec wine "$@"
