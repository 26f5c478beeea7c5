#!/usr/bin/env bash
# Runs the conformance check, `varnel-host --check`, as a user does, on both modules and on faulty
# test plug-ins: each must fail (or warn about) its own check with a reason that names the cause,
# while checks it has nothing to do with still pass.
#
# Usage: check-conformance.sh VARNEL_HOST_SCRIPT VARNEL_HOST_EXE VARNEL_CHECK GREEN.dll RED.dll TEST_PLUGIN_DIR
set -uo pipefail

script=$1
export VARNEL_HOST_PROGRAM=$2
export VARNEL_CHECK_PROGRAM=$3
green=$4
red=$5
plugins=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checks=$("$VARNEL_CHECK_PROGRAM" --list | wc -l)  # the check table's number of checks

passed=0
failed=0
# [timeout=SECONDS] expect NAME STATUS MODULE EXPECTATION...   (each operation's limit, default 5 s)
# Each expectation is "STATUS id" (PASS, WARN or FAIL; the line must be there) or
# "STATUS id: PATTERN" (the line's reason must match the extended regular expression).
expect() {
    local name=$1 status=$2 module=$3
    shift 3
    "$script" --check --timeout "${timeout:-5}" "$module" >"$work/out" 2>"$work/err"
    local actual=$? ok=1
    if [ "$actual" -ne "$status" ]; then
        echo "FAIL: $name: exit status $actual, expected $status"
        ok=0
    fi
    for expectation in "$@"; do
        local verdict=${expectation%%:*}
        if [ "$verdict" = "$expectation" ]; then
            grep -qx "$expectation" "$work/out" || { echo "FAIL: $name: no line '$expectation'"; ok=0; }
        else
            local pattern=${expectation#*: }
            grep -E "^$verdict: " "$work/out" | grep -qE "$pattern" ||
                { echo "FAIL: $name: no line '$verdict: ' matching '$pattern'"; ok=0; }
        fi
    done
    if [ -s "$work/err" ]; then
        echo "FAIL: $name: standard error was: $(cat "$work/err")"
        ok=0
    fi
    if [ $ok -eq 0 ]; then
        sed 's/^/    /' "$work/out"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}

# Both modules pass every check, with no warning.
for module in "$green" "$red"; do
    expect "$(basename "$(dirname "$module")") module" 0 "$module" "$checks passed, 0 failed" "INFO frames: LED: steady (green|red)"
    if grep -qE '^(WARN|FAIL) ' "$work/out"; then
        echo "FAIL: $module: a check warned or failed"
        failed=$((failed + 1))
    fi
done

p=$plugins
expect "runtime DLL import" 1 "$p/runtime-import.dll" \
    "FAIL imports: vcruntime140" "PASS cpu" "PASS factory-export" "PASS initialize" "PASS frames"
expect "SSE2 instruction" 1 "$p/sse2.dll" \
    "FAIL cpu: paddq xmm0, xmm1" "PASS imports" "PASS initialize" "PASS frames"
expect "factory not at ordinal 1" 1 "$p/name-only-factory.dll" \
    "FAIL factory-export: ordinal 1" "PASS imports" "PASS cpu" "PASS load-unload"
expect "null factory" 1 "$p/null-factory.dll" \
    "FAIL factory: null" "FAIL initialize: null" "PASS factory-export" "PASS load-unload"
expect "fault in OnInitialize" 1 "$p/faulting-init.dll" \
    "FAIL initialize: access violation .* in OnInitialize|OnInitialize: access violation" \
    "PASS load-unload" "PASS factory" "PASS cpu"
timeout=1 expect "hang in OnInitialize" 1 "$p/hang.dll" \
    "FAIL initialize: OnInitialize did not return within 1 s" "PASS load-unload" "PASS factory"
expect "null host dereferenced" 1 "$p/null-host.dll" \
    "FAIL no-host: null pointer" "PASS initialize" "PASS no-os-services" "PASS no-console" "PASS frames"
expect "SMC power register written" 0 "$p/power-off.dll" \
    "WARN host-calls: power.*would power the console off" "PASS initialize" "PASS no-host" "PASS frames" \
    "$((checks - 1)) passed, 0 failed, 1 warnings"

# Interrupted while a run check hangs: a status of its own, one line, and nothing left running.
# (A copy of its own, so that no other test's run of the plug-in is taken for a leftover.)
cp "$p/hang.dll" "$work/interrupted-hang.dll"
timeout --preserve-status -s TERM 3 "$script" --check --timeout 30 "$work/interrupted-hang.dll" >"$work/out" 2>"$work/err"
status=$?
sleep 0.5
if [ "$status" -ne 143 ] || [ "$(cat "$work/err")" != "varnel-host: error: interrupted by SIGTERM; the simulator and its worker were stopped" ]; then
    echo "FAIL: an interrupted check: status $status, standard error: $(cat "$work/err")"
    failed=$((failed + 1))
elif ps -eo args | grep -F -- "$work/interrupted-hang.dll" | grep -qv grep; then
    echo "FAIL: a run check of an interrupted check is still running"
    failed=$((failed + 1))
else
    passed=$((passed + 1))
fi

# A JSON document for CI systems: every check, with the frames' figures.
"$script" --check --json "$work/result.json" "$green" >/dev/null 2>&1
if grep -q '"id": "frames", "status": "PASS"' "$work/result.json" && grep -q 'OnFrameMove.median_us' "$work/result.json"; then
    passed=$((passed + 1))
else
    echo "FAIL: --json wrote no frames result with its figures"
    failed=$((failed + 1))
fi

echo "conformance check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
