#!/usr/bin/env bash
# The deploying page's table of the deployment's exit statuses says what the one table,
# ExitStatus.h, says: the rows of "Deploying over FTP" are the lines that `varnel-deploy --help`
# prints from it.
#
# Usage: check-docs-statuses.sh docs/deploy.md DEPLOY_PROGRAM
set -uo pipefail
page=$1 tool=$2
table=$(awk '/^## Deploying over FTP/ {inside = 1; next} inside && /^#/ {inside = 0}
             inside && /^\| 3[0-9] \|/' "$page" | sed -E 's/^\| ([0-9]+) \| (.*) \|$/\1  \2/')
help=$("$tool" --help | sed -nE 's/^  (3[0-9])  /\1  /p')
if [ -z "$help" ] || [ "$table" != "$help" ]; then
    echo "$page's deployment statuses and ExitStatus.h's differ:"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$help")
    exit 1
fi
echo "$page's deployment statuses OK: $(wc -l <<<"$help") statuses"
