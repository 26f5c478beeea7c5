#!/usr/bin/env bash
# Checks the Makefile's choices without building anything (make -n): a bad ABI or colour stops at
# once with one line naming it; ABI=gnu LED=orange is accepted; a -j given to make is passed on
# instead of being replaced; the packages are installed before any cmake runs, also under -j; and
# every goal that make help lists is one.
#
# Usage: check-make-choices.sh SOURCE_DIR
set -uo pipefail

source "$(dirname "$0")/../lib/checks.sh"
cd "$1"
# make runs the builds of its '+' recipes even under -n: they get a cmake that does nothing, so
# that no check configures or builds build/, which need not be a superbuild that was built.
cmake_stand_in=true
# Prints make's output; fails unless make's exit status is the expected one (0 or non-zero).
dry() {  # dry ok|fails MAKE-ARGUMENT...
    local want=$1 output status
    shift
    output=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -n --no-print-directory CMAKE=$cmake_stand_in "$@" 2>&1)
    status=$?
    echo "$output"
    if [ "$want" = ok ]; then [ $status -eq 0 ]; else [ $status -ne 0 ]; fi
}
one_line_naming() {  # one_line_naming TEXT WORD...
    local text=$1
    shift
    [ "$(wc -l <<<"$text")" -eq 1 ] || return 1
    for word in "$@"; do grep -qw -- "$word" <<<"$text" || return 1; done
}

out=$(dry fails ABI=other)
check "ABI=other fails" test $? -eq 0
check "ABI=other: one line naming the value and the ABIs" one_line_naming "$out" other msvc gnu
out=$(dry fails LED=blue)
check "LED=blue fails" test $? -eq 0
check "LED=blue: one line naming the value" one_line_naming "$out" blue
out=$(dry ok ABI=gnu LED=orange)
check "ABI=gnu LED=orange is accepted" test $? -eq 0
check "ABI=gnu LED=orange builds orange alone into dist/gnu/" \
    bash -c 'grep -q "for colour in orange;" <<<"$1" && grep -q "dist/gnu/\$colour" <<<"$1"' _ "$out"

out=$(dry ok gnu-tree)
check "without -j each build uses every core" \
    grep -q -- "--build --preset all -j $(nproc) --target varnel-gnu-tree" <<<"$out"
out=$(dry ok -j3 gnu-tree)
check "a -j given to make is not replaced" bash -c '! grep -q -- "--build --preset all -j" <<<"$1"' _ "$out"
out=$(dry ok -j8 test)
check "make test builds the trees in one run of the superbuild" \
    test "$(grep -c -- "--build --preset all" <<<"$out")" -eq 1

out=$(dry ok test)
check "without -j the tests run one per core" grep -q -- "--preset native -j $(nproc) " <<<"$out"
out=$(dry ok -j3 test)
check "a -j given to make sets how many tests run at once" \
    bash -c 'grep -q -- "--preset native -j 3 " <<<"$1" && grep -q -- "--preset windows -j 3 " <<<"$1"' _ "$out"

out=$(dry ok -j8 test)
first_cmake=$(grep -n "^$cmake_stand_in " <<<"$out" | head -1 | cut -d: -f1)
packages=$(grep -n 'ensure-packages.sh' <<<"$out" | head -1 | cut -d: -f1)
check "make -j8 test installs the packages before any cmake" \
    test -n "$packages" -a -n "$first_cmake" -a "${packages:-0}" -lt "${first_cmake:-0}"
check "make -j8 test installs the test packages once" test "$(grep -c 'ensure-packages.sh' <<<"$out")" -eq 1

out=$(dry ok deploy CONSOLE=ftp://127.0.0.1:2121/E/Plugins/)
check "make deploy puts the green module of the MSVC ABI on the console" \
    grep -q -- "^./varnel-host --deploy ftp://127.0.0.1:2121/E/Plugins/ dist/green/VarnelLoaderPlugin.dll$" <<<"$out"
out=$(dry ok deploy CONSOLE=ftp://127.0.0.1:2121/E/Plugins/ ABI=gnu LED=red)
check "make deploy ABI=gnu LED=red puts that one module there" \
    grep -q -- "^./varnel-host --deploy ftp://127.0.0.1:2121/E/Plugins/ dist/gnu/red/VarnelLoaderPlugin.dll$" <<<"$out"
out=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory deploy 2>&1 </dev/null)
check "make deploy without CONSOLE stops before any build with one line naming it" \
    bash -c 'grep -q "needs CONSOLE=ftp://" <<<"$1" && ! grep -q "cmake" <<<"$1"' _ "$out"

# make help names each goal once per line ("make GOAL  what it does"); each is a goal make knows.
out=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory help 2>&1)
check "make help lists the goals" test "$(grep -c '^make ' <<<"$out")" -ge 8
for goal in $(awk '$1 == "make" && $2 !~ /[][<>]/ {print $2}' <<<"$out"); do
    check "make help's $goal is a goal" dry ok "$goal" >/dev/null
done

echo "make choices: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
