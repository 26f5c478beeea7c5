#!/usr/bin/env bash
# Runs one case of cases.txt: starts the fault server on the loopback address with the case's
# faults over a folder laid out as the case says, runs varnel-deploy against it, and checks its
# exit status, its output, that no password shows in the output or in the process list, and what
# the folder holds afterwards (each file by its SHA-256: a whole module or none).
#
# Usage: run-case.sh NAME DEPLOY_PROGRAM MODULES_DIR PYTHON
#   MODULES_DIR holds <colour>/VarnelLoaderPlugin.dll; PYTHON is the Debian python3 with pyftpdlib.
set -uo pipefail
name=$1 tool=$2 modules=$3 python=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/server-support.sh"

row=$(grep -E "^$name +\|" "$here/cases.txt") || { echo "no case $name in cases.txt" >&2; exit 1; }
IFS='|' read -r _ faults before credentials command status pattern after <<<"$row"
trim() { sed 's/^ *//; s/ *$//' <<<"$1"; }
faults=$(trim "$faults") before=$(trim "$before") credentials=$(trim "$credentials")
command=$(trim "$command") status=$(trim "$status") pattern=$(trim "$pattern") after=$(trim "$after")

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-deploy-case.XXXXXX")
trap 'stop_servers; rm -rf -- "$work"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM
folder=$work/root/E/Plugins
mkdir -p "$folder" "$work/home"
lay_out_folder "$folder" "$before" "$modules"

password=kept-Secret-$name-4815  # Its own, as the cases run side by side.
user=console
case $credentials in
    default) user=xbox server_password=xbox ;;
    *) server_password=$password ;;
esac
server_faults=$faults
[ "$faults" = down ] && server_faults=
start_fault_server "$python" "$work" "$user" "$server_password" "$server_faults" 1536 || exit 1
port=$server_port
if [ "$faults" = down ]; then
    stop_servers  # Nothing listens on the port any more.
fi

environment=(env -u VARNEL_FTP_USER -u VARNEL_FTP_PASSWORD HOME="$work/home")
userinfo=
case $credentials in
    netrc) printf 'machine 127.0.0.1\n  login %s\n  password %s\n' "$user" "$password" >"$work/home/.netrc"
           chmod 600 "$work/home/.netrc" ;;
    env) environment+=(VARNEL_FTP_USER="$user" VARNEL_FTP_PASSWORD="$password") ;;
    url) userinfo="$user:$password@" ;;
    wrong) environment+=(VARNEL_FTP_USER="$user" VARNEL_FTP_PASSWORD=not-the-password) ;;
esac

arguments=()
for word in $command; do
    case $word in
        URL) arguments+=("ftp://${userinfo}127.0.0.1:$port/E/Plugins/") ;;
        URL=*) arguments+=("ftp://${userinfo}127.0.0.1:$port/${word#URL=}") ;;
        green|red|orange) arguments+=("$modules/$word/VarnelLoaderPlugin.dll") ;;
        *) arguments+=("$word") ;;
    esac
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"${environment[@]}" "$tool" --name varnel-host "${arguments[@]}" >"$work/out" 2>&1 &
tool_pid=$!
if [ "$faults" = stall ]; then
    # While the upload stalls, the tool is running: the process list is read then (or once the tool
    # has ended, whatever came first; the verdict is the outcome's alone).
    for wait in $(seq 600); do
        [ ! -e "$work/stalled" ] && kill -0 "$tool_pid" 2>/dev/null || break
        sleep 0.1
    done
fi
ps -eo args >"$work/processes"
wait "$tool_pid"
actual=$?
cat "$work/out"
echo "exit status: $actual"

[ "$actual" -eq "$status" ] || fail "exit status $actual, expected $status"
# A pattern of several lines' patterns joins them with " && ".
while IFS= read -r part; do
    grep -Eq -- "$part" "$work/out" || fail "the output does not match: $part"
done < <(sed 's/ && /\n/g' <<<"$pattern")
grep -qF -- "$password" "$work/out" && fail "the password shows in the output"
if [ "$credentials" != url ]; then
    # A password in the URL is on the command line the user typed; from anywhere else it is not.
    grep -qF -- "$password" "$work/processes" && fail "the password shows in the process list"
fi
check_folder "$folder" "$after" "$modules" || failures=$((failures + 1))
[ "$failures" -eq 0 ] || { echo "server log:" >&2; cat "$work/server.log" >&2; exit 1; }
echo "PASS $name"
