#!/usr/bin/env bash
# A large module's upload shows its progress on one line on a terminal (a pseudo-terminal made by
# script(1)), and not when the output is no terminal.
#
# Usage: progress-on-terminal.sh DEPLOY_PROGRAM PYTHON
set -uo pipefail
tool=$1 python=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"
source "$here/server-support.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-deploy-progress.XXXXXX")
trap 'stop_servers; rm -rf -- "$work"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM
mkdir -p "$work/root/E/Plugins"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$work/Large.dll"
start_fault_server "$python" "$work" console progress-Secret-77 "" 0 || exit 1
export VARNEL_FTP_USER=console VARNEL_FTP_PASSWORD=progress-Secret-77
url=ftp://127.0.0.1:$server_port/E/Plugins/

script -qec "$(printf '%q ' "$tool" --deploy "$url" --as Large.dll "$work/Large.dll")" /dev/null >"$work/terminal" 2>&1
check "on a terminal: deployed" grep -q "^deployed: " "$work/terminal"
check "on a terminal: the progress line" grep -Eq "uploading: [0-9]+ of 2048 KiB \([0-9]+ %\)" "$work/terminal"
"$tool" --deploy "$url" --as Large.dll "$work/Large.dll" >"$work/plain" 2>&1
check "not on a terminal: deployed" grep -q "^deployed: " "$work/plain"
check "not on a terminal: no progress line" bash -c '! grep -q "uploading:" "$1"' _ "$work/plain"
check "the folder holds the large module whole" cmp -s "$work/Large.dll" "$work/root/E/Plugins/Large.dll"
echo "progress: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
