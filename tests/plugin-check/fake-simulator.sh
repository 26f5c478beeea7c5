#!/bin/sh
# Stands in for the Windows simulator in the run-check tests: called as
#   fake-simulator.sh --check-case ID --timeout SECONDS PLUGIN
# and behaving as VARNEL_FAKE_SIMULATOR says (default "good"), well or badly.
[ "$1" = --check-case ] && [ "$3" = --timeout ] && [ $# -eq 5 ] || { echo "bad command line: $*" >&2; exit 2; }
id=$2
case "${VARNEL_FAKE_SIMULATOR:-good}" in
good)
    case $id in
    frames) echo "FIGURE OnFrameMove.median_us 3"; echo "FIGURE OnFrameMove.max_us 12.5" ;;
    initialize) echo "INFO LED: steady green" ;;
    esac
    echo PASS ;;
warn) echo "WARN: writes SMC register 0x02 (power): would switch the console off" ;;
fail) echo "FAIL: OnInitialize faulted (access violation reading 0x00000000)" ;;
crlf) printf 'INFO LED: off\r\nPASS\r\n' ;;
garbage) printf 'INFO ok\n\001\377garbage\nPASS\n' ;;
no-verdict) echo "INFO LED: off" ;;
two-verdicts) echo PASS; echo "FAIL: again" ;;
bad-figure) echo "FIGURE OnRender.median_us fast"; echo PASS ;;
early-exit) echo "FIGURE OnFrameMove.median_us 3"; exit 3 ;;
exit-after-verdict) echo PASS; exit 1 ;;
signal) kill -9 $$ ;;
hang) echo "INFO started"; sleep 600 ;;
hang-initialize) [ "$id" = initialize ] && sleep 600; echo PASS ;;
leftover) sleep 600 & echo PASS ;;
flood) i=0; while [ $i -lt 20000 ]; do echo "INFO aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"; i=$((i+1)); done; echo PASS ;;
*) echo "unknown mode" >&2; exit 2 ;;
esac
exit 0
