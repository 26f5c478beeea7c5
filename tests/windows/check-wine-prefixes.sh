#!/usr/bin/env bash
# The prefixes of tools/wine-run.sh: a program runs in the prefix itself while no other runs there,
# otherwise in a clone of its own, and shares one once every prefix is taken; a prefix is free
# again once its program has ended, killed too; a clone leaves the prefix's files as they were and
# is made again when the prefix changed; --stop ends the wineserver of every one.
#
# Usage: check-wine-prefixes.sh WINE_RUN
# The prefix under test is a copy of the one wine-run.sh prepares (VARNEL_WINEPREFIX, or
# build/wine-prefix beside it), made of hard links with a registry of its own, in a folder of the
# test's own, with two prefixes in all (VARNEL_WINE_PREFIXES=2).
set -uo pipefail

wine_run=$1
prepared=${VARNEL_WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build/wine-prefix}
"$wine_run" --prepare || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-prefixes.XXXXXX")
base=$work/prefix
export VARNEL_WINEPREFIX=$base VARNEL_WINE_PREFIXES=2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cleanup() {
    exec 5>&- 6>&- 2>/dev/null
    "$wine_run" --stop
    rm -rf "$work"
}
trap cleanup EXIT

cp -al "$prepared" "$base" || exit 1
rm -f "$base/wineserver"
for file in "$base"/*.reg; do
    cp --remove-destination "$prepared/${file##*/}" "$file" || exit 1
done

# The prefix a program of wine-run.sh runs in, as Wine hands it to the program.
where() { "$wine_run" cmd /c echo %WINEPREFIX% </dev/null 2>/dev/null | tr -d '\r'; }
# hold NAME FD: a program that runs until a line reaches it on FD, its pid in held_NAME; returns
# once it runs (up to 30 s), with the prefix it runs in in $work/NAME.
hold() {
    mkfifo "$work/$1.fifo"
    "$wine_run" cmd /c "echo %WINEPREFIX%& set /p line=" <"$work/$1.fifo" >"$work/$1" 2>/dev/null &
    printf -v "held_$1" %s $!
    eval "exec $2>\"\$work/\$1.fifo\""
    for _ in $(seq 60); do
        grep -q . "$work/$1" && break
        sleep 0.5
    done
    sed -i 's/\r$//' "$work/$1"
}
# The files that the prefix and its clone share, with what they hold.
shared_files() {
    (cd "$base" && find . -type f -links +1 ! -name '*.reg' -exec sha256sum {} + | sort -k 2)
}
# until_free PREFIX_NUMBER: waits, up to 20 s, for the lock of a prefix that nothing holds.
until_free() {
    for _ in $(seq 40); do
        flock -n -x "$base.pool/$1.lock" true && return 0
        sleep 0.5
    done
    return 1
}

hold first 5
[ "$(cat "$work/first")" = "$base" ] || fail "a program alone runs in $(cat "$work/first"), not in the prefix"
! flock -n -x "$base.pool/0.lock" true || fail "a running program leaves its prefix free"
second=$(where)
[ "$second" = "$base.pool/1" ] || fail "a program beside another runs in $second, not in the free clone $base.pool/1"
[ "$(cat "$base.pool/1/.update-timestamp")" = disable ] ||
    fail "the clone's update stamp lets Wine update it in place: $(cat "$base.pool/1/.update-timestamp")"
[ "$(stat -c %i "$base/system.reg")" != "$(stat -c %i "$base.pool/1/system.reg")" ] ||
    fail "the clone shares the prefix's registry file"
before=$(shared_files)
[ -n "$before" ] || fail "the clone shares no file with the prefix"

until_free 1 || fail "the clone stays taken after its program ended"
hold second 6
[ "$(cat "$work/second")" = "$base.pool/1" ] || fail "a program beside two others runs in $(cat "$work/second")"
shared=$(where)
case $shared in
    "$base" | "$base.pool/1") ;;
    *) fail "with every prefix taken, a program runs in $shared instead of sharing one" ;;
esac
echo done >&6
exec 6>&-
wait "$held_second"
[ "$before" = "$(shared_files)" ] || fail "a run in the clone changed a file it shares with the prefix"

kill -KILL "$held_first"
wait "$held_first" 2>/dev/null
exec 5>&-
until_free 0 || fail "the prefix stays taken after its program was killed"
[ "$(where)" = "$base" ] || fail "after the program in the prefix was killed, a program runs in $(where)"

# A prefix made anew has marks of its own: its clone is made again from it.
made=$(cat "$base.pool/1/.varnel-clone-of")
rm -f "$base/.varnel-no-time-zones"
touch "$base/.varnel-no-time-zones"
until_free 0 || fail "the prefix stays taken after its program ended"
hold third 5
[ "$(cat "$work/third")" = "$base" ] || fail "a program alone runs in $(cat "$work/third"), not in the prefix"
until_free 1 || fail "the clone stays taken after its program ended"
[ "$(where)" = "$base.pool/1" ] || fail "a program beside another does not run in the clone"
[ "$(cat "$base.pool/1/.varnel-clone-of")" != "$made" ] || fail "the clone of a changed prefix is not made again"
echo done >&5
exec 5>&-
wait "$held_third"

"$wine_run" --stop
left=$(grep -lxzE "WINEPREFIX=($base|$base\\.pool/[0-9]+)" /proc/[0-9]*/environ 2>/dev/null)
[ -z "$left" ] || fail "--stop left processes of the prefixes running: $left"
[ "$failures" -eq 0 ] && echo "wine-run.sh's prefixes: every check passed"
[ "$failures" -eq 0 ]
