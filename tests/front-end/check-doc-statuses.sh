#!/usr/bin/env bash
# The troubleshooting page's table of every exit status says what the one table, ExitStatus.h,
# says: its rows are the lines that `varnel-host --help` prints from it, the simulator's, the
# script's and the deployment's, in the same order and words.
#
# Usage: check-doc-statuses.sh docs/troubleshooting.md VARNEL_HOST_EXE
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
page=$1 simulator=$2
table=$(awk '/^## Exit statuses/ {inside = 1; next} inside && /^#/ {inside = 0}
             inside && /^\| / && !/^\| (exit status|---) /' "$page" |
        sed -E 's/^\| ([^|]*[^ |]) \| (.*) \|$/\1  \2/')
help=$("$root/tools/wine-run.sh" "$simulator" --help 2>&1 |
       sed -n '/^exit status:/,$p' | sed -nE 's/^ +([0-9]+( \+ N)?)  (.*)$/\1  \3/p')
if [ -z "$help" ] || [ "$table" != "$help" ]; then
    echo "$page's exit statuses and ExitStatus.h's (varnel-host --help) differ:"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$help")
    exit 1
fi
echo "$page's exit statuses OK: $(wc -l <<<"$help") statuses"
