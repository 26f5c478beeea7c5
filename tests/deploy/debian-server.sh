#!/usr/bin/env bash
# The whole round through varnel-host against vsftpd, Debian's FTP server in its ordinary standalone
# configuration (a config file in a temporary folder, on a free loopback port, in the foreground,
# anonymous users with write access, ended by its time limit or this script): --deploy checks and
# sends the green module (checked on the default engine, as make deploy does), --deployed names it, a red deploy keeps the green as .previous,
# --rollback brings the green back; a module that fails the check is refused (and sent under
# another name with --force); a refused login and a missing folder leave the folder as it was.
#
# Usage: debian-server.sh VARNEL_HOST SIMULATOR CHECKER CONSOLE_HOST DEPLOY MODULES_DIR FAILING_DLL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"
source "$here/server-support.sh"
script=$1 modules=$6 failing=$7
export VARNEL_HOST_PROGRAM=$2 VARNEL_CHECK_PROGRAM=$3 VARNEL_CONSOLE_PROGRAM=$4 VARNEL_DEPLOY_PROGRAM=$5
export NO_COLOR=1
password=anonymous-Secret-2323
export VARNEL_FTP_USER=anonymous VARNEL_FTP_PASSWORD=$password

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-deploy-vsftpd.XXXXXX")
trap 'stop_servers; rm -rf -- "$work"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM
folder=$work/root/E/Plugins
mkdir -p "$folder"
chmod 755 "$work/root" "$work/root/E"

# A free port: the kernel's choice for a socket that is closed again; vsftpd, which cannot report
# the port it took, gets it (a few tries, in case another program takes it in between).
started=
for attempt in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$work/vsftpd.conf" <<CONFIG
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
anon_root=$work/root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
pasv_enable=YES
pasv_address=127.0.0.1
seccomp_sandbox=NO
xferlog_enable=NO
vsftpd_log_file=$work/vsftpd.log
CONFIG
    timeout "$server_time_limit" vsftpd "$work/vsftpd.conf" >"$work/server.log" 2>&1 &
    server_pids+=($!)
    for wait in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then started=1; break; fi
        kill -0 "${server_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    [ -z "$started" ] || break
    stop_servers
done
[ -n "$started" ] || { echo "vsftpd did not start:"; cat "$work/server.log"; exit 1; }
url=ftp://127.0.0.1:$port/E/Plugins/

outputs=()
run() {  # run NAME ARGUMENT...: the script's output in $work/NAME, its status in $status
    local name=$1
    shift
    "$script" "$@" >"$work/$name" 2>&1 &
    local pid=$!
    ps -eo args >"$work/$name.processes"
    wait "$pid"
    status=$?
    outputs+=("$work/$name" "$work/$name.processes")
    echo "== varnel-host $* (status $status)"
    cat "$work/$name"
}
shows() { grep -Eq -- "$2" "$work/$1"; }
holds() { check_folder "$folder" "$1" "$modules" >/dev/null; }
green_sha=$(sha256sum "$modules/green/$module_name" | cut -d' ' -f1)

run green --deploy "$url" "$modules/green/$module_name"
check "the green module passes the check and is deployed" test "$status" -eq 0
check "the check is said" shows green "^checked .*: [0-9]+ passed, 0 failed"
check "the folder holds the green module alone" holds green/-
run deployed-green --deployed "$url"
check "--deployed names the green module with its SHA-256" \
    shows deployed-green "VarnelLoaderPlugin\.dll: 3072 bytes, SHA-256 $green_sha, the LED plug-in, green"
check "--deployed: no .previous" shows deployed-green "VarnelLoaderPlugin\.dll\.previous: none$"
# The rest check on the console engine: the same verdict for these modules, without a Wine process
# each, which the Windows tests that run beside this one have to share the machine with.
run red --deploy "$url" --engine console "$modules/red/$module_name"
check "the red deploy keeps the green as .previous" holds red/green
run rollback --rollback "$url"
check "--rollback succeeds" test "$status" -eq 0
check "--rollback brings the green back" holds green/red
run failing --deploy "$url" --engine console "$failing"
check "a module that fails the check is refused (30)" test "$status" -eq 30
check "the refusal says --force" shows failing "failed the conformance check .*not deployed; --force deploys it anyway"
check "a refused module changes nothing" holds green/red
run forced --deploy "$url" --engine console --force --as Failing.dll "$failing"
check "--force deploys it all the same, under --as's name" test "$status" -eq 0 -a -f "$folder/Failing.dll"
check "--force is said" shows forced "warning: deploying .* although it did not pass the conformance check"
check "the LED module stays" holds green/red
VARNEL_FTP_USER=someone run refused --deployed "$url"
check "a refused login is status 32" test "$status" -eq 32
run missing --deploy "ftp://127.0.0.1:$port/E/Missing/" --engine console "$modules/red/$module_name"
check "a missing folder is status 33" test "$status" -eq 33
check "a missing folder changes nothing" holds green/red
check "no password in any output or process list" bash -c '! grep -qF -- "$0" "$@"' "$password" "${outputs[@]}"

echo "deployment against vsftpd: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || { cat "$work/server.log" "$work/vsftpd.log" 2>/dev/null; exit 1; }
