#!/bin/sh
# Stands in for the Windows simulator in the run-check tests: called as
#   fake-simulator.sh --check-cases ID[,ID...] --timeout SECONDS [--memory-limit BYTES] PLUGIN
# and writing the cases' records (tools/wire) as VARNEL_FAKE_SIMULATOR says (default "good"),
# well or badly. "flaky" counts its runs in the file VARNEL_FAKE_ROUNDS and fails initialize in
# the second; a memory limit given is an info line of initialize. --transcripts DIR, given last before the plug-in, writes DIR/<id>.txt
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
count=$(echo $ids | wc -w)
# One case's record (tools/wire): ID VERDICT [REASON [FIGURES [INFO]]], the last two as JSON
# array elements; and the end of the cases.
record() {
    printf '{"case":{"id":"%s","verdict":"%s","reason":"%s","figures":[%s],"info":[%s],"engine":"windows","ms":0}}\n' \
        "$1" "$2" "${3:-}" "${4:-}" "${5:-}"
}
end() { printf '{"cases_end":%d}\n' "$count"; }
# Each case's record as a well-behaved simulator writes it, in reverse order.
good() {
    for id in $(echo "$ids" | tr ' ' '\n' | sort -r); do
        case $id in
        frames) record frames PASS "" '["OnFrameMove.median_us",3],["OnFrameMove.max_us",12.5]' ;;
        initialize) record initialize PASS "" "" "\"LED: steady green\"${memory_limit:+,\"memory limit $memory_limit\"}" ;;
        *) record "$id" PASS ;;
        esac
    done
}
case "${VARNEL_FAKE_SIMULATOR:-good}" in
good) good; end ;;
warn) for id in $ids; do record "$id" WARN "writes SMC register 0x02 (power): would switch the console off"; done; end ;;
fail) for id in $ids; do record "$id" FAIL "OnInitialize faulted (access violation reading 0x00000000)"; done; end ;;
crlf) for id in $ids; do record "$id" PASS "" "" '"LED: off"' | sed 's/$/\r/'; done; end | sed 's/$/\r/' ;;
garbage) printf '\001\377garbage\n'; good; end ;;
no-verdict) for id in $ids; do [ "$id" = "$last" ] || record "$id" PASS; done; end ;;
missing-case) for id in $ids; do [ "$id" = "$first" ] || record "$id" PASS; done; end ;;
two-verdicts) record "$first" FAIL again; good; end ;;
unknown-case) record no-such-check PASS; good; end ;;
bad-figure) record "$first" PASS "" '["OnRender.median_us","fast"]'; good; end ;;
no-end) good ;;
early-exit) record "$first" PASS "" '["OnFrameMove.median_us",3]'; exit 3 ;;
exit-after-end) good; end; exit 1 ;;
signal) good; kill -9 $$ ;;
hang) record "$first" PASS; sleep 600 ;;
flaky)
    round=$(($(cat "$VARNEL_FAKE_ROUNDS" 2>/dev/null || echo 0) + 1))
    echo $round > "$VARNEL_FAKE_ROUNDS"
    for id in $ids; do
        if [ "$id" = initialize ] && [ $round -eq 2 ]; then record "$id" FAIL faulted; else record "$id" PASS; fi
    done
    end ;;
hang-initialize) good; case " $ids " in *" initialize "*) sleep 600 ;; esac; end ;;
leftover) sleep 600 & good; end ;;
flood) i=0; while [ $i -lt 20000 ]; do record "$first" PASS "" "" '"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"'; i=$((i+1)); done; good; end ;;
*) echo "unknown mode" >&2; exit 2 ;;
esac
exit 0
