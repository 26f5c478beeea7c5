#!/usr/bin/env bash
# Runs one case of cases.txt: ./varnel-host as a user runs it, with the simulator and the checker
# that the build just made, and checks its exit status, its output and its standard error as the
# case says. On a failure it names the case and what was wrong, and shows the status, the output
# and the standard error.
#
# Usage: run-case.sh CASES.txt CASE VARNEL_HOST_SCRIPT VARNEL_HOST_EXE VARNEL_CHECK GREEN.dll RED.dll TEST_PLUGIN_DIR
#                    CONSOLE_ENGINE [windows|console]
# With "console" the case runs on the console engine: `--console` before its arguments (after
# `--check`: `--engine console`), its `console KEY` lines in place of its own KEY lines, and its
# expected check lines naming the engine of each run check ("PASS frames" is "PASS frames (console)").
# Exit status: 0 passed, 1 failed, 77 skipped (the case cannot run here).
set -uo pipefail

cases=$1
name=$2
script=$3
export VARNEL_HOST_PROGRAM=$4
export VARNEL_CHECK_PROGRAM=$5
green=$6
red=$7
plugins=$8
export VARNEL_CONSOLE_PROGRAM=$9
engine=${10:-windows}
expected=$(dirname "$0")/expected
export NO_COLOR=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The case's lines, "KEY VALUE" each; on the console engine its "console KEY VALUE" lines replace
# its own lines of that KEY.
keys=()
values=()
console_keys=()
console_values=()
found=
while IFS= read -r line; do
    case $line in
        '#'* | '') continue ;;
        "case $name") found=1; continue ;;
        'case '*) [ -n "$found" ] && break; continue ;;
    esac
    [ -n "$found" ] || continue
    if [[ $line == 'console '* ]]; then
        line=${line#console }
        console_keys+=("${line%% *}")
        if [[ $line == *' '* ]]; then console_values+=("${line#* }"); else console_values+=(""); fi
        continue
    fi
    keys+=("${line%% *}")
    if [[ $line == *' '* ]]; then values+=("${line#* }"); else values+=(""); fi
done <"$cases"
if [ -z "$found" ]; then
    echo "$name: no such case in $cases"
    exit 1
fi
if [ "$engine" = console ]; then
    for i in "${!keys[@]}"; do
        for key in "${console_keys[@]}"; do
            if [ "${keys[$i]}" = "$key" ]; then unset "keys[$i]" "values[$i]"; break; fi
        done
    done
    keys=("${keys[@]}" "${console_keys[@]}")
    values=("${values[@]}" "${console_values[@]}")
fi

# The inputs that cases may name, made from the green module.
size=$(stat -c %s "$green")
echo "not a module" >"$work/text.dll"
head -c 200 "$green" >"$work/cut-headers.dll"
head -c 1024 "$green" >"$work/headers-only.dll"
# A good module with 65 MiB appended, as signed and installer-made DLLs carry (sparse: no disk).
cp "$green" "$work/overlay.dll" && truncate -s +65M "$work/overlay.dll"
head -c $((size - 16)) "$green" >"$work/cut.dll"

# The number of checks that a check at the default level makes (all but those of the fuzz level),
# and of every check, from the checker's one table of them.
checks=$("$VARNEL_CHECK_PROGRAM" --list | awk -F'\t' '$3 != "fuzz"' | wc -l)
all_checks=$("$VARNEL_CHECK_PROGRAM" --list | wc -l)
run_checks=$("$VARNEL_CHECK_PROGRAM" --list | awk -F '\t' '$2 == "run" {print $1}')
# The checks that run on the Windows engine only, which the console engine skips, and those the
# console engine runs at the default level (one check per line of the JSON list).
windows_only_checks=$("$VARNEL_CHECK_PROGRAM" --list --json | grep -c '"windowsOnly": "[^"]')
console_checks=$("$VARNEL_CHECK_PROGRAM" --list --json | grep '"windowsOnly": ""' | grep -vc '"level": "fuzz"')

# engine_named TEXT: a check line "VERDICT ID..." as this engine's run prints it: on the console
# engine a run check's id is followed by "(console)".
engine_named() {
    local verdict=${1%% *} rest=${1#* } id
    id=${rest%%[: ]*}
    if [ "$engine" = console ] && [[ $1 == *' '* ]] && grep -qxF -- "$id" <<<"$run_checks"; then
        printf '%s %s (console)%s' "$verdict" "$id" "${rest#"$id"}"
    else
        printf '%s' "$1"
    fi
}

plugin=
# expand TEXT: TEXT with the placeholders replaced.
expand() {
    local text=$1
    local loaded
    loaded=$(printf 'Z:%s' "$plugin" | sed 's|/|\\\\|g')
    [ "$engine" = windows ] || loaded=$plugin  # the console host's loader keeps the name as given
    local loader="Windows loader"
    [ "$engine" = windows ] || loader="console host's loader"
    text=${text//"{loader}"/"$loader"}
    text=${text//"{plugin-as-loaded}"/"$loaded"}
    text=${text//"{plugin}"/"$plugin"}
    text=${text//"{green}"/"$green"}
    text=${text//"{red}"/"$red"}
    text=${text//"{simulator-exe}"/"$VARNEL_HOST_PROGRAM"}
    text=${text//"{work}"/"$work"}
    text=${text//"{expected}"/"$expected"}
    text=${text//"{cut-size}"/"$((size - 16))"}
    text=${text//"{checks}"/"$checks"}
    text=${text//"{checks-but-one}"/"$((checks - 1))"}
    text=${text//"{all-checks}"/"$all_checks"}
    text=${text//"{skipped-checks}"/"$((all_checks - checks))"}
    text=${text//"{checks-but-two}"/"$((checks - 2))"}
    text=${text//"{console-checks}"/"$console_checks"}
    text=${text//"{console-checks-but-one}"/"$((console_checks - 1))"}
    text=${text//"{console-skipped}"/"$((all_checks - console_checks))"}
    text=${text//"{console-all-checks}"/"$((all_checks - windows_only_checks))"}
    text=${text//"{windows-only-checks}"/"$windows_only_checks"}
    printf '%s' "$text"
}

failures=()
fail() { failures+=("$1"); }
# The lines of the output that start with TEXT, taken as it is.
lines_starting() { awk -v text="$1" 'index($0, text) == 1' "$work/out"; }
starts_a_line() { [ -n "$(lines_starting "$1")" ]; }

# What to run.
args=()
have_args=
environment=()
signal=
for i in "${!keys[@]}"; do
    value=${values[$i]}
    case ${keys[$i]} in
        plugin)
            if [[ $value == *[/{]* ]]; then plugin=$(expand "$value"); else plugin=$plugins/$value.dll; fi ;;
        copy)
            copy=$work/$value
            mkdir -p "$(dirname "$copy")"
            cp "$plugin" "$copy"
            plugin=$copy ;;
        args)
            have_args=1
            read -ra words <<<"$value"
            for word in "${words[@]}"; do args+=("$(expand "$word")"); done ;;
        env) environment+=("$(expand "$value")") ;;
        setup)
            case $value in
                no-wine)
                    mkdir -p "$work/bin"
                    for tool in bash dirname stat id sed grep; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done ;;
                foreign-prefix)
                    mkdir -p "$work/foreign-prefix"
                    if ! chown nobody "$work/foreign-prefix" 2>/dev/null; then
                        echo "$name: skipped: only root can give a folder to another user"
                        exit 77
                    fi ;;
                another-user)
                    # The run as the user nobody, in a work folder that root owns and anyone may write.
                    if [ "$(id -u)" -ne 0 ]; then
                        echo "$name: skipped: only root can run as another user"
                        exit 77
                    fi
                    chmod a+rwx "$work"
                    as_user=nobody ;;
                *) fail "unknown setup \"$value\"" ;;
            esac ;;
        signal) signal=$value ;;
    esac
done
if [ -z "$have_args" ] && [ -n "$plugin" ]; then args=("$plugin"); fi
if [ "$engine" = console ]; then
    if [ "${args[0]:-}" = --check ]; then args=(--check --engine console "${args[@]:1}"); else args=(--console "${args[@]}"); fi
fi

run=(env "${environment[@]}" "$script" "${args[@]}")
[ -z "${as_user:-}" ] || run=(runuser -u "$as_user" -- "${run[@]}")
if [ -n "$signal" ]; then
    read -r signal_name seconds <<<"$signal"
    run=(timeout --preserve-status -s "$signal_name" "$seconds" "${run[@]}")
fi
"${run[@]}" >"$work/out" 2>"$work/err"
actual=$?

# What it must have done.
status=
stderr_pattern=
stdout_files=()
for i in "${!keys[@]}"; do
    value=${values[$i]}
    case ${keys[$i]} in
        status) status=$value ;;
        stderr) stderr_pattern=$(expand "$value") ;;
        stdout) read -ra stdout_files <<<"$value" ;;
        line)
            value=$(engine_named "$value")
            # A check the console engine does not run is skipped there, with the reason.
            skipped=
            [[ $engine == console && $value == 'PASS '*' (console)' ]] && skipped="SKIP ${value#PASS }: "
            grep -qxF -- "$(expand "$value")" "$work/out" || { [ -n "$skipped" ] && starts_a_line "$skipped"; } ||
                fail "no line \"$value\" in the output" ;;
        reason)
            value=$(engine_named "$value")
            verdict=${value%%: *}
            pattern=$(expand "${value#*: }")
            lines_starting "$verdict: " | cut -c $((${#verdict} + 3))- | grep -qE -- "$pattern" ||
                fail "no line \"$verdict: \" with a reason matching \"$pattern\"" ;;
        no-line)
            if grep -qE -- "$value" "$work/out"; then fail "a line matches \"$value\": $(grep -E -- "$value" "$work/out" | head -1)"; fi ;;
        file-has)
            file=$(expand "${value%% *}")
            text=${value#* }
            grep -qF -- "$text" "$file" 2>/dev/null || fail "$file does not hold \"$text\"" ;;
        json-valid)
            # A JSON report of the check, against the schema the SDK installs.
            file=$(expand "$value")
            /usr/bin/python3 "$(dirname "$0")/../checker/validate-json.py" \
                "$(dirname "$0")/../../tools/checker/schemas/check-report-4.schema.json" "$file" >"$work/schema" 2>&1 ||
                fail "$file is no valid report: $(cat "$work/schema")" ;;
        no-process-left)
            # The processes end as the kernel gets to them, later on a busy machine: waited for up
            # to 20 s, which a process left running for good outlasts.
            for _ in $(seq 40); do
                ps -eo args | grep -F -- "$plugin" | grep -qv grep || break
                sleep 0.5
            done
            if ps -eo args | grep -F -- "$plugin" | grep -qv grep; then
                fail "a process of the interrupted run still runs: $(ps -eo pid,args | grep -F -- "$plugin" | grep -v grep | head -1)"
            fi ;;
    esac
done
[ -n "$status" ] || fail "the case names no status"
[ "$actual" = "$status" ] || fail "exit status $actual, expected $status"
if [ "${#stdout_files[@]}" -gt 0 ]; then
    for file in "${stdout_files[@]}"; do
        expand "$(cat "$expected/$file")"
        echo
    done >"$work/expected"
    diff -u "$work/expected" "$work/out" >"$work/diff" || fail "the output differs from expected/${stdout_files[*]}: $(cat "$work/diff")"
fi
if grep -qE '^(wine:|Unhandled exception|Register dump)' "$work/out" "$work/err"; then
    fail "Wine's own output reached the user"
fi
err=$(cat "$work/err")
if [ -z "$stderr_pattern" ]; then
    [ -z "$err" ] || fail "standard error was not empty"
elif ! [[ $err =~ ^${stderr_pattern}$ ]]; then
    fail "standard error does not match \"$stderr_pattern\""
fi

if [ "${#failures[@]}" -eq 0 ]; then
    echo "$name: passed"
    exit 0
fi
for failure in "${failures[@]}"; do echo "FAIL: $name: $failure"; done
echo "command: ${run[*]}"
echo "exit status: $actual"
echo "standard output:"
sed 's/^/    /' "$work/out"
echo "standard error:"
sed 's/^/    /' "$work/err"
exit 1
