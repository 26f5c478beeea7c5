#!/usr/bin/env bash
# The checker's report files as a CI job relies on them: written as "incomplete" before any check
# runs and replaced whole by the result, saying why at an early end (a wrong command line, an
# unreadable plug-in, SIGTERM), never a path that would destroy the plug-in or another report,
# "-" as standard output, output that cannot be written a failure; --transcripts makes its folder.
# Every JSON document written is validated against the report schema, every JUnit report against
# the Jenkins JUnit structure.
#
# Usage: report-files.sh VARNEL_CHECK FAKE_SIMULATOR FIXTURES REPORT_SCHEMA JUNIT_XSD WORK_DIR
set -uo pipefail
source "$(dirname "$0")/../lib/checks.sh"
checker=$1 simulator=$2 fixtures=$3 schema=$4 xsd=$5 work=$6
python=/usr/bin/python3
validate=$(dirname "$0")/validate-json.py
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$fixtures/good.dll" "$work/plugin.dll"
check_run() { "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --timeout 5 --grace 2 "$@"; }
json_field() { "$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
valid_json() { "$python" "$validate" "$schema" "$@" >/dev/null; }
valid_junit() { xmllint --noout --schema "$xsd" "$@" 2>/dev/null; }
json=$work/report.json junit=$work/report.xml

# A finished run, then runs that end early over its reports: each report says why, none keeps the pass.
check_run --json "$json" --junit "$junit" "$work/plugin.dll" >/dev/null
check "a passing run: status 0" test $? -eq 0
check "... its JSON says passed" test "$(json_field "$json" status)" = passed
check "... and records the module's SHA-256" test "$(json_field "$json" module_sha256)" = "$(sha256sum <"$work/plugin.dll" | cut -d' ' -f1)"
valid_json "$json" && valid_junit "$junit" || check "the passing run's reports are valid" false
# early end | exit status | start of the JSON reason | arguments (";" between them)
while IFS='|' read -r what status reason arguments; do
    IFS=';' read -r -a arguments <<<"$arguments"  # ";" between them: a path may hold a space
    check_run --json "$json" --junit "$junit" "${arguments[@]}" >/dev/null 2>&1
    got=$?
    check "$what: exit status $status" test "$got" -eq "$status"
    check "$what: the JSON report says incomplete: $reason" \
        bash -c '[ "$1" = incomplete ] && [[ $2 == "$3"* ]]' _ "$(json_field "$json" status)" "$(json_field "$json" reason)" "$reason"
    check "$what: the JUnit report is one error saying so" \
        bash -c 'grep -q "<error message=\"$2" "$1" && grep -q "errors=\"1\"" "$1"' _ "$junit" "$reason"
    valid_json "$json" && valid_junit "$junit" || check "$what: the reports are valid" false
done <<ROWS
wrong option|2|wrong command line: unknown option|--quiet;$work/plugin.dll
repeat 0|2|wrong command line: --repeat takes a whole number|--repeat;0;$work/plugin.dll
missing plug-in|3|cannot read $work/none.dll|$work/none.dll
ROWS

# The report is in place before any check runs, and a stop by SIGTERM replaces it with one naming it.
rm -f "$json" "$junit"
VARNEL_FAKE_SIMULATOR=hang "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" \
    --timeout 5 --grace 2 --json "$json" --junit "$junit" "$work/plugin.dll" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 6000); do
    [ -s "$json" ] && [ -s "$junit" ] && break
    sleep 0.01
done
check "before the checks end, the JSON report says incomplete" test "$(json_field "$json" status)" = incomplete
check "... and the JUnit report has its error" grep -q '<error message="the check did not finish' "$junit"
kill -TERM "$pid"
wait "$pid"
check "SIGTERM ends the run with 143" test $? -eq 143
check "... its JSON report says so" test "$(json_field "$json" reason)" = "the check did not finish: interrupted by SIGTERM"
check "... and its JUnit report" grep -q '<error message="the check did not finish: interrupted by SIGTERM"' "$junit"
valid_json "$json" && valid_junit "$junit" || check "the interrupted run's reports are valid" false

# Report paths that would destroy the plug-in or another report: refused, nothing written.
ln -s plugin.dll "$work/link.dll"
ln "$work/plugin.dll" "$work/hard.dll"
echo old >"$work/old.json"
# what | arguments (the plug-in last)
while IFS='|' read -r what arguments; do
    output=$(check_run $arguments 2>&1 >/dev/null)
    check "$what: a wrong command line" test $? -eq 2
    check "$what: said in one line" test "$(printf '%s\n' "$output" | wc -l)" -eq 1
    check "$what: the plug-in is intact" cmp -s "$fixtures/good.dll" "$work/plugin.dll"
done <<ROWS
--json is the plug-in|--json $work/plugin.dll $work/plugin.dll
--junit is a link to the plug-in|--junit $work/link.dll $work/plugin.dll
--json is a hard link to the plug-in|--json $work/hard.dll $work/plugin.dll
--json and --junit are one file|--json $work/old.json --junit $work/../${work##*/}/old.json $work/plugin.dll
--json and --junit both standard output|--json - --junit - $work/plugin.dll
ROWS
check "a refused report path leaves the file there as it was" test "$(cat "$work/old.json")" = old

# Output that cannot be written is a failure, in one line on standard error.
for output in /dev/full closed; do
    if [ "$output" = closed ]; then errors=$(check_run "$work/plugin.dll" 2>&1 >&-); else errors=$(check_run "$work/plugin.dll" 2>&1 >/dev/full); fi
    check "standard output $output: status 3" test $? -eq 3
    check "standard output $output: one line says so" \
        bash -c '[ "$(printf "%s\n" "$1" | wc -l)" -eq 1 ] && [[ $1 == "varnel-check: error: cannot write to standard output: "* ]]' _ "$errors"
done
check "a report that cannot be written: status 3" bash -c '"$@" >/dev/null 2>&1; [ $? -eq 3 ]' _ \
    "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --json "$work/no/such/folder/r.json" "$work/plugin.dll"

# "-" is standard output; the text report then goes to standard error.
check_run --json - "$work/plugin.dll" >"$work/stdout.json" 2>"$work/stderr.txt"
check "--json - writes the JSON document to standard output" valid_json "$work/stdout.json"
check "... and the text report to standard error" grep -Eq '^[0-9]+ passed, 0 failed' "$work/stderr.txt"
check "... and no file named -" test ! -e ./-
check_run --json /dev/stdout "$work/plugin.dll" >"$work/dev-stdout.json" 2>"$work/dev-stderr.txt"
check "--json /dev/stdout is standard output too: the document alone there" valid_json "$work/dev-stdout.json"
check "... the text report on standard error" grep -Eq '^[0-9]+ passed, 0 failed' "$work/dev-stderr.txt"
check "... and /dev/stdout is left as it was" test -L /dev/stdout
check_run --junit - "$work/plugin.dll" 2>/dev/null >"$work/stdout.xml"
check "--junit - writes the JUnit report to standard output" valid_junit "$work/stdout.xml"

# On GitHub Actions: an annotation per finding titled with its check id, a table in the step summary.
echo "# earlier step" >"$work/summary.md"
GITHUB_ACTIONS=true GITHUB_STEP_SUMMARY=$work/summary.md VARNEL_FAKE_SIMULATOR=fail \
    check_run --skip os-error-each "$work/plugin.dll" >"$work/github.txt"
check "GITHUB_ACTIONS=true: an ::error annotation per FAIL, titled with the id" \
    test "$(grep -c '^::error title=[a-z-]*::.*plugin.dll: OnInitialize faulted' "$work/github.txt")" -eq "$(grep -c '^FAIL ' "$work/github.txt")"
check "... the step summary is appended to, one table row per check" \
    bash -c 'head -1 "$1" | grep -qx "# earlier step" && grep -q "^| initialize | FAIL | OnInitialize faulted" "$1" &&
             [ "$(grep -c "^| [a-z-]* | [A-Z]* |" "$1")" -eq "$(grep -cE "^(PASS|WARN|FAIL|SKIP) " "$2")" ]' _ "$work/summary.md" "$work/github.txt"
check_run --github "$work/plugin.dll" >"$work/github-pass.txt"
check "--github on a pass: no annotation" bash -c '! grep -q "^::" "$1"' _ "$work/github-pass.txt"
check "without either, no annotation" bash -c '! VARNEL_FAKE_SIMULATOR=warn "$@" | grep -q "^::"' _ \
    "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --timeout 5 --grace 2 "$work/plugin.dll"

# --repeat: each round's verdict in the JSON document; a check failing in some rounds is flaky.
rm -f "$work/rounds"
VARNEL_FAKE_SIMULATOR=flaky VARNEL_FAKE_ROUNDS=$work/rounds check_run --repeat 3 --only initialize,frames \
    --json "$work/repeat.json" --junit "$work/repeat.xml" "$work/plugin.dll" >/dev/null
check "--repeat 3: the JSON document gives each round's verdict" \
    bash -c '[ "$("$1" -c "import json,sys; d=json.load(open(sys.argv[1])); print([c[\"rounds\"] for c in d[\"checks\"] if c[\"id\"] == \"initialize\"])" "$2")" = "[['"'"'PASS'"'"', '"'"'FAIL'"'"', '"'"'PASS'"'"']]" ]' _ "$python" "$work/repeat.json"
check "... and the JUnit failure is of type flaky" grep -q 'message="failed in 1 of 3 rounds (flaky; first in round 2): faulted" type="flaky"' "$work/repeat.xml"
valid_json "$work/repeat.json" && valid_junit "$work/repeat.xml" || check "the repeated run's reports are valid" false

# --transcripts makes its folder, and every report is replaced whole: no temporary file stays.
check_run --transcripts "$work/new/transcripts" "$work/plugin.dll" >/dev/null
check "--transcripts makes a folder that does not exist" test -s "$work/new/transcripts/frames.txt"
check "no temporary file is left beside the reports" test -z "$(find "$work" -name '.*.tmp')"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
