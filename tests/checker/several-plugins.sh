#!/usr/bin/env bash
# A check of several plug-ins in one call, files and folders (every .dll in them), side by side
# with -j: one combined exit status, one JUnit test suite and one JSON entry per plug-in, in the
# order given whatever finishes first, each plug-in's result its own.
#
# Usage: several-plugins.sh VARNEL_CHECK FAKE_SIMULATOR FIXTURES REPORT_SCHEMA JUNIT_XSD WORK_DIR
set -uo pipefail
source "$(dirname "$0")/../lib/checks.sh"
checker=$1 simulator=$2 fixtures=$3 schema=$4 xsd=$5 work=$6
python=/usr/bin/python3
rm -rf "$work" && mkdir -p "$work/folder" || exit 1
# The folder's plug-ins, in name order: a good one and one whose CPU check fails; a file that is
# no .dll is not taken.
cp "$fixtures/good.dll" "$work/folder/b-good.dll"
cp "$fixtures/sse2.dll" "$work/folder/a-sse2.DLL"
echo notes >"$work/folder/notes.txt"
cp "$fixtures/good.dll" "$work/single.dll"
# No plug-in here hangs: the deadline is wide, so that a loaded machine cannot decide a verdict.
check_run() { "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --timeout 60 --grace 2 "$@"; }
json_of() { "$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$@"; }

for jobs in 1 3; do
    check_run -j "$jobs" --json "$work/r$jobs.json" --junit "$work/r$jobs.xml" "$work/single.dll" "$work/folder" \
        "$work/none.dll" >"$work/out$jobs.txt" 2>"$work/err$jobs.txt"
    status=$?
    check "-j $jobs: the combined status is the worst (3: a plug-in cannot be read)" test "$status" -eq 3
    check "-j $jobs: one JSON entry per plug-in, in the order given, the folder's by name" \
        test "$(json_of "$work/r$jobs.json" '[p["plugin"].split("/")[-1] for p in d["plugins"]]')" = \
            "['single.dll', 'a-sse2.DLL', 'b-good.dll', 'none.dll']"
    check "-j $jobs: each entry its own verdict" \
        test "$(json_of "$work/r$jobs.json" '[p["status"] for p in d["plugins"]] + [d["status"]]')" = \
            "['passed', 'failed', 'passed', 'incomplete', 'incomplete']"
    check "-j $jobs: one JUnit test suite per plug-in" \
        test "$(grep -c '<testsuite name=' "$work/r$jobs.xml")" -eq 4
    check "-j $jobs: the text report names each plug-in, then the count" \
        bash -c '[ "$(grep "^== " "$1" | sed "s|.*/||")" = "$(printf "single.dll\na-sse2.DLL\nb-good.dll\nnone.dll\n== 4 plug-ins: 2 passed, 1 failed, 1 not checked")" ]' _ "$work/out$jobs.txt"
    check "-j $jobs: the missing plug-in's error is one line" \
        bash -c '[ "$(wc -l <"$1")" -eq 1 ] && grep -q "^varnel-check: error: cannot read .*none.dll" "$1"' _ "$work/err$jobs.txt"
    "$python" "$(dirname "$0")/validate-json.py" "$schema" "$work/r$jobs.json" >/dev/null ||
        check "-j $jobs: the JSON document is valid" false
    xmllint --noout --schema "$xsd" "$work/r$jobs.xml" 2>/dev/null || check "-j $jobs: the JUnit report is valid" false
done
check "-j 1 and -j 3 give the same text report" cmp -s "$work/out1.txt" "$work/out3.txt"
mkdir -p "$work/empty"
check "an empty folder: status 3, said so" bash -c '"$@" 2>&1 >/dev/null | grep -q "the folder .*empty holds no .dll file"' _ \
    "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" "$work/empty"
check "-j 0 is a wrong command line" bash -c '"$@" >/dev/null 2>&1; [ $? -eq 2 ]' _ \
    "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" -j 0 "$work/single.dll"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
