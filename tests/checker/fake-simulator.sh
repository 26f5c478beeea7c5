#!/bin/sh
# Stands in for the Windows simulator in the run-check tests: called as
#   fake-simulator.sh --check-cases ID[,ID...] --timeout SECONDS [--memory-limit BYTES] PLUGIN
# and behaving as VARNEL_FAKE_SIMULATOR says (default "good"), well or badly. "flaky" counts its
# runs in the file VARNEL_FAKE_ROUNDS and fails initialize in the second; a memory limit given is
# an INFO line of initialize. --transcripts DIR, given last before the plug-in, writes DIR/<id>.txt
# for each case.
if [ $# -ge 3 ] && eval "[ \"\${$(($# - 2))}\" = --transcripts ]"; then
    eval "transcripts=\${$(($# - 1))} plugin=\${$#}"
    for id in $(echo "$2" | tr , ' '); do echo "varnel-host: $id" >"$transcripts/$id.txt"; done
    arguments=$(($# - 3))
    set -- $(i=0; for a in "$@"; do i=$((i + 1)); [ $i -le $arguments ] && printf '%s\n' "$a"; done) "$plugin"
fi
[ "$1" = --check-cases ] && [ "$3" = --timeout ] && { [ $# -eq 5 ] || { [ $# -eq 7 ] && [ "$5" = --memory-limit ]; }; } ||
    { echo "bad command line: $*" >&2; exit 2; }
ids=$(echo "$2" | tr , ' ')
memory_limit=$([ $# -eq 7 ] && echo "$6")
first=${ids%% *}
last=${ids##* }
# Each case's lines as a well-behaved simulator writes them, the verdicts last and in reverse
# order, so that the cases' lines interleave.
good() {
    for id in $ids; do
        case $id in
        frames) echo "frames FIGURE OnFrameMove.median_us 3"; echo "frames FIGURE OnFrameMove.max_us 12.5" ;;
        initialize) echo "initialize INFO LED: steady green"
            [ -z "$memory_limit" ] || echo "initialize INFO memory limit $memory_limit" ;;
        esac
    done
    for id in $(echo "$ids" | tr ' ' '\n' | sort -r); do echo "$id PASS"; done
}
case "${VARNEL_FAKE_SIMULATOR:-good}" in
good) good; echo END ;;
warn) for id in $ids; do echo "$id WARN: writes SMC register 0x02 (power): would switch the console off"; done; echo END ;;
fail) for id in $ids; do echo "$id FAIL: OnInitialize faulted (access violation reading 0x00000000)"; done; echo END ;;
crlf) for id in $ids; do printf '%s INFO LED: off\r\n%s PASS\r\n' "$id" "$id"; done; printf 'END\r\n' ;;
garbage) printf '%s INFO ok\n\001\377garbage\n' "$first"; good; echo END ;;
no-verdict) for id in $ids; do [ "$id" = "$last" ] && echo "$id INFO LED: off" || echo "$id PASS"; done; echo END ;;
missing-case) for id in $ids; do [ "$id" = "$first" ] || echo "$id PASS"; done; echo END ;;
two-verdicts) echo "$first FAIL: again"; good; echo END ;;
unknown-case) echo "no-such-check PASS"; good; echo END ;;
bad-figure) echo "$first FIGURE OnRender.median_us fast"; good; echo END ;;
no-end) good ;;
early-exit) echo "$first FIGURE OnFrameMove.median_us 3"; exit 3 ;;
exit-after-end) good; echo END; exit 1 ;;
signal) good; kill -9 $$ ;;
hang) echo "$first INFO started"; sleep 600 ;;
flaky)
    round=$(($(cat "$VARNEL_FAKE_ROUNDS" 2>/dev/null || echo 0) + 1))
    echo $round > "$VARNEL_FAKE_ROUNDS"
    for id in $ids; do
        if [ "$id" = initialize ] && [ $round -eq 2 ]; then echo "$id FAIL: faulted"; else echo "$id PASS"; fi
    done
    echo END ;;
hang-initialize) good; case " $ids " in *" initialize "*) sleep 600 ;; esac; echo END ;;
leftover) sleep 600 & good; echo END ;;
flood) i=0; while [ $i -lt 20000 ]; do echo "$first INFO aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"; i=$((i+1)); done; good; echo END ;;
*) echo "unknown mode" >&2; exit 2 ;;
esac
exit 0
