#!/usr/bin/env bash
# varnel-host waits for the programs it starts, never for the end of their output: a process one
# of them leaves behind holding its standard output or error open (as the service processes the
# first Wine program of a session start do) does not keep varnel-host waiting. Here a stand-in for
# the console engine prints a run and ends, leaving a process that holds both streams; varnel-host
# must have ended, with the run's status and its transcript, while that process still runs.
#
# Usage: check-output-held.sh VARNEL-HOST MODULE.dll
set -uo pipefail
front_end=$1 module=$2
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
cat >"$work/engine" <<'ENGINE'
#!/bin/sh
echo "LED: steady green"
sleep 300 &
echo $! >"$VARNEL_TEST_HOLDER"
exit 0
ENGINE
chmod +x "$work/engine"
failed=0
for stream in output errors; do
    export VARNEL_TEST_HOLDER=$work/holder.$stream
    if [ $stream = output ]; then
        # --record pipes the engine's output through varnel-host.
        VARNEL_CONSOLE_PROGRAM=$work/engine timeout 200 "$front_end" --console --record "$work/run.transcript" "$module" \
            >"$work/out" 2>&1
    else
        # A check pipes the checker's standard error through varnel-host, which filters it.
        VARNEL_CHECK_PROGRAM=$work/engine timeout 200 "$front_end" --check --engine console "$module" >"$work/out" 2>&1
    fi
    status=$?
    holder=$(cat "$VARNEL_TEST_HOLDER" 2>/dev/null)
    if [ "$status" -ne 0 ]; then
        echo "varnel-host --$stream: status $status, expected 0: $(cat "$work/out")"
        failed=1
    elif [ -z "$holder" ] || ! kill -0 "$holder" 2>/dev/null; then
        echo "varnel-host waited for the process that held its $stream ($holder) to end"
        failed=1
    fi
    [ -z "$holder" ] || kill "$holder" 2>/dev/null
    holder=
done
grep -qx "LED: steady green" "$work/run.transcript" 2>/dev/null || { echo "the transcript lacks the run's line"; failed=1; }
[ "$failed" -eq 0 ] && echo "varnel-host ends with its program, whatever holds the program's output"
exit "$failed"
