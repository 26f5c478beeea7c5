#!/usr/bin/env bash
# The checker's options from a configuration file (--config, the command line's options one per
# line) and VARNEL_CHECK_* variables, the command line counting last; --skip ID=REASON with its
# reason in every report; --rerun-failed REPORT.json running again the checks that failed there.
#
# Usage: configuration.sh VARNEL_CHECK FAKE_SIMULATOR FIXTURES REPORT_SCHEMA WORK_DIR
set -uo pipefail
source "$(dirname "$0")/../lib/checks.sh"
checker=$1 simulator=$2 fixtures=$3 schema=$4 work=$5
python=/usr/bin/python3
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$fixtures/good.dll" "$work/plugin.dll"
check_run() { "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --grace 2 "$@"; }
reason_of() { "$python" -c 'import json,sys; print([c["reason"] for c in json.load(open(sys.argv[1]))["checks"] if c["id"] == sys.argv[2]][0])' "$@"; }
valid_json() { "$python" "$(dirname "$0")/validate-json.py" "$schema" "$@" >/dev/null; }

cat >"$work/check.conf" <<CONF
# The CI job's options.
--timeout 5
--level quick

--skip cpu=decoded by the release job, see its log
--json $work/report.json
--sarif $work/report.sarif
CONF
VARNEL_CHECK_SKIP="frames=too slow on this runner, once" check_run --config "$work/check.conf" --level full \
    --junit "$work/report.xml" "$work/plugin.dll" >"$work/out.txt"
check "the configured run passes" test $? -eq 0
check "--skip ID=REASON from the file: the text report gives the reason" \
    grep -qx "SKIP cpu: skipped by --skip: decoded by the release job, see its log" "$work/out.txt"
check "... the JSON report" test "$(reason_of "$work/report.json" cpu)" = "skipped by --skip: decoded by the release job, see its log"
check "... the JUnit report" grep -q '<skipped message="skipped by --skip: decoded by the release job, see its log"/>' "$work/report.xml"
check "... and the SARIF log, as a result that does not apply" "$python" -c '
import json, sys
results = json.load(open(sys.argv[1]))["runs"][0]["results"]
assert [r["message"]["text"] for r in results if r.get("kind") == "notApplicable" and r["ruleId"] == "cpu"] == \
    ["skipped by --skip: decoded by the release job, see its log"], results' "$work/report.sarif"
check "a variable's --skip adds to the file's, a reason with a comma whole" \
    test "$(reason_of "$work/report.json" frames)" = "skipped by --skip: too slow on this runner, once"
check "the command line counts last: --level full over the file's quick" \
    bash -c '[ "$("$1" -c "import json,sys; print(json.load(open(sys.argv[1]))[\"level\"])" "$2")" = full ]' _ "$python" "$work/report.json"
check "the file's --timeout is the run's" \
    bash -c '[ "$("$1" -c "import json,sys; print(json.load(open(sys.argv[1]))[\"timeout_s\"])" "$2")" = 5 ]' _ "$python" "$work/report.json"
valid_json "$work/report.json" || check "the configured run's JSON report is valid" false

# Wrong configurations are wrong command lines: status 2, one line naming the cause.
printf -- '--timeout\n' >"$work/no-value.conf"
printf -- 'timeout = 5\n' >"$work/ini.conf"
printf -- '--runner /bin/true\n' >"$work/runner.conf"
printf -- '--frames 3\n' >"$work/unknown.conf"
# what | environment | arguments (";" between them) | the error's text
while IFS='|' read -r what environment arguments error; do
    IFS=';' read -r -a arguments <<<"$arguments"  # ";" between them: a path may hold a space
    output=$(env $environment "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" \
        "${arguments[@]}" "$work/plugin.dll" 2>&1 >/dev/null)
    check "$what: status 2" test $? -eq 2
    check "$what: says '$error'" bash -c '[ "$(printf "%s\n" "$1" | wc -l)" -eq 1 ] && [[ $1 == *"$2"* ]]' _ "$output" "$error"
done <<ROWS
an option without its value|VARNEL_UNUSED=1|--config;$work/no-value.conf|no-value.conf line 1: --timeout needs a value
an INI line|VARNEL_UNUSED=1|--config;$work/ini.conf|ini.conf line 1: each line is one option
the varnel-host front end's own option|VARNEL_UNUSED=1|--config;$work/runner.conf|--runner belongs on the command line
an unknown option in the file|VARNEL_UNUSED=1|--config;$work/unknown.conf|unknown option "--frames"
a missing file|VARNEL_UNUSED=1|--config;$work/none.conf|cannot read the configuration file
an unknown variable|VARNEL_CHECK_BOGUS=1|--timeout;5|unknown option "--bogus"
a flag variable with a value|VARNEL_CHECK_FUZZ=yes|--timeout;5|VARNEL_CHECK_FUZZ is a flag
a reason left empty|VARNEL_CHECK_SKIP=cpu=|--timeout;5|--skip cpu= gives no reason
ROWS

# --rerun-failed: the checks that failed in a report, and only those, run again.
VARNEL_FAKE_SIMULATOR=fail check_run --timeout 5 --skip os-error-each --json "$work/failed.json" "$work/plugin.dll" >/dev/null
check_run --timeout 5 --rerun-failed "$work/failed.json" --json "$work/rerun.json" "$work/plugin.dll" >"$work/rerun.txt"
check "--rerun-failed: the run passes now" test $? -eq 0
check "... running exactly the checks that failed" bash -c '
    [ "$(grep "^PASS " "$1" | cut -d" " -f2 | sort)" = "$("$2" -c "import json,sys; print(\"\n\".join(sorted(c[\"id\"] for c in json.load(open(sys.argv[1]))[\"checks\"] if c[\"status\"] == \"FAIL\")))" "$3")" ]' _ \
    "$work/rerun.txt" "$python" "$work/failed.json"
check "... the others not named" grep -qx "SKIP cpu: not named by --only" "$work/rerun.txt"
check "a report with no failed check: status 2" bash -c '"$@" >/dev/null 2>&1; [ $? -eq 2 ]' _ \
    "$checker" --runner /bin/sh --simulator "$simulator" --system-dlls "$fixtures/system32" --rerun-failed "$work/rerun.json" "$work/plugin.dll"
valid_json "$work/failed.json" "$work/rerun.json" || check "the reruns' JSON reports are valid" false

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
