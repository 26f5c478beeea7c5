#!/usr/bin/env bash
# `varnel-host --help` names every option the documentation's option tables give and every mode
# of the front end, so that no option is known only to the pages.
#
# Usage: check-help-options.sh DOCS-DIR VARNEL_HOST_EXE
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
docs=$1 simulator=$2
help=$("$root/tools/wine-run.sh" "$simulator" --help 2>&1)
[ -n "$help" ] || { echo "varnel-host --help printed nothing"; exit 1; }
# The first cell of each table row that starts with an option, and the modes of the front end.
options=$(grep -hoE '^\| `--[a-z0-9-]+' "$docs"/*.md | sed 's/^| `//' | sort -u)
modes="--check --console --list --version --new-plugin --prepare --deploy --deployed --rollback --budget --relocate"
missing=0
for option in $options $modes; do
    if ! grep -qE -- "$option([^a-z0-9-]|$)" <<<"$help"; then
        echo "varnel-host --help does not name $option"
        missing=$((missing + 1))
    fi
done
[ "$missing" -eq 0 ] || exit 1
echo "varnel-host --help names all $(wc -w <<<"$options $modes") options and modes"
