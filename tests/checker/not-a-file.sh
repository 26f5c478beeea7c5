#!/bin/sh
# A FIFO and a device given as the plug-in: every tool and the varnel-host front end refuse it at once
# with status 3, naming what it is, and none waits for a writer.
#   not-a-file.sh VARNEL-CHECK VARNEL-MODULE VARNEL-CPU-CHECK VARNEL-CONSOLE-HOST SYSTEM-DLLS VARNEL-HOST
check=$1 module=$2 cpu=$3 console=$4 system=$5 host=$6
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
mkfifo "$folder/plugin.dll" || exit 1
failed=0
expect() {
    what=$1 pattern=$2
    shift 2
    output=$(timeout 10 "$@" 2>&1)
    status=$?
    if [ "$status" -ne 3 ] || ! printf '%s\n' "$output" | grep -Eq -- "$pattern"; then
        echo "$what: expected status 3 and /$pattern/, got $status: $output" >&2
        failed=1
    fi
}
for path in "$folder/plugin.dll" /dev/null; do
    kind="a FIFO"
    [ "$path" = /dev/null ] && kind="a device"
    expect "varnel-check $path" "$kind, not a regular file" "$check" --runner /bin/false --simulator /bin/false --system-dlls "$system" "$path"
    expect "varnel-module --describe $path" "$kind, not a regular file" "$module" --describe "$path"
    expect "varnel-module --loader-check $path" "$kind, not a regular file" "$module" --loader-check --system-dlls "$system" "$path"
    expect "varnel-cpu-check $path" "$kind, not a regular file" "$cpu" "$path"
    expect "varnel-console-host $path" "$kind, not a regular file" "$console" "$path"
    expect "varnel-host $path" "$kind, not a regular file" "$host" "$path"
    expect "varnel-host --console $path" "$kind, not a regular file" "$host" --console "$path"
    expect "varnel-host --check $path" "$kind, not a regular file" "$host" --check "$path"
done
exit $failed
