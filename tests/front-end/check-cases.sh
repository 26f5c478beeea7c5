#!/usr/bin/env bash
# The supervisor's side of the one-process check protocol: `varnel-host.exe --check-cases ID,...`
# runs a worker per case side by side and prints one record per case (tools/wire: its figures, its
# info lines and its verdict) and the end of the cases once every case has its record; the test
# reads them as lines (tests/lib/case-lines.py).
#
# Usage: check-cases.sh VARNEL_HOST_EXE CHECK_TABLE.h GREEN.dll TEST_PLUGIN_DIR
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
simulator=$1
table=$2
green=$3
plugins=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/tests/lib/checks.sh"

# The run checks, in the table's order.
ids=$(grep -oE '\{"[a-z-]+", CheckKind::Run' "$table" | cut -d'"' -f2 | paste -sd,)

run() {
    "$root/tools/wine-run.sh" "$simulator" "$@" >"$work/records" 2>"$work/err"
    echo $? >"$work/status"
    python3 "$root/tests/lib/case-lines.py" <"$work/records" >"$work/out"
}

# The output keeps the protocol for the requested ids: every line a case's FIGURE, INFO or verdict,
# one verdict per case and nothing of a case after it, END last and once.
follows_protocol() {
    awk -v ids="$1" '
        BEGIN { n = split(ids, list, ","); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
        $0 == "END" { ends++; if (NR != total) bad = bad " END not last"; next }
        {
            id = $1; rest = substr($0, length(id) + 2)
            if (!(id in wanted)) { bad = bad " line of no requested case: " $0; next }
            if (id in verdict) { bad = bad " line after the verdict of " id; next }
            if (rest ~ /^(PASS|WARN: .+|FAIL: .+)$/) verdict[id] = 1
            else if (rest !~ /^(FIGURE [A-Za-z_.]+ [0-9]+|INFO .*)$/) bad = bad " not in the protocol: " $0
        }
        END {
            for (id in wanted) if (!(id in verdict)) bad = bad " no verdict for " id
            if (ends != 1) bad = bad " END " ends + 0 " times"
            if (bad != "") { print "protocol:" bad; exit 1 }
        }' total="$(wc -l <"$work/out")" "$work/out"
}

status_is() { [ "$(cat "$work/status")" = "$1" ]; }
has_line() { grep -qxE "$1" "$work/out"; }
no_error() { [ ! -s "$work/err" ]; }

# The delivered module: every run check passes, all at once.
run --check-cases "$ids" --timeout 10 "$green"
check "all run checks: exit status 0" status_is 0
check "all run checks: the protocol" follows_protocol "$ids"
for id in ${ids//,/ }; do
    check "all run checks: $id passes" has_line "$id PASS"
done
check "all run checks: the frames check's figures" has_line "frames FIGURE OnFrameMove\.median_us [0-9]+"
check "all run checks: the LED left lit" has_line "frames INFO LED: steady green"
check "all run checks: nothing on standard error" no_error

# A plug-in that hangs in OnInitialize: that case fails on its own time limit, the cases beside it
# pass, and the verdicts still end with END. The hang is the host's Sleep(INFINITE), past any
# --timeout at once, so that the cases beside it have all of a --timeout that no load exhausts.
run --check-cases initialize,load-unload,factory --timeout 30 "$plugins/sleep-forever.dll"
check "hang: exit status 0" status_is 0
check "hang: the protocol" follows_protocol initialize,load-unload,factory
check "hang: initialize fails on its time limit" \
    has_line "initialize FAIL: OnInitialize did not return within 30 s \(--timeout\): it called the host's Sleep\(INFINITE\), which never returns"
check "hang: load-unload passes" has_line "load-unload PASS"
check "hang: factory passes" has_line "factory PASS"

# Ids that are no run check, or one named twice: a wrong command line, no verdict at all.
for list in "initialize,cpu" "initialize,no-such-check" "initialize,initialize" "initialize,"; do
    run --check-cases "$list" "$green"
    check "--check-cases $list: exit status 2" status_is 2
    check "--check-cases $list: no verdict" test ! -s "$work/out"
done

echo "check-cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
