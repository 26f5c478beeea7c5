#!/bin/sh
# Runs a command and checks its exit status and that its output (standard output and error)
# matches an extended regular expression:  expect-status.sh STATUS REGEX COMMAND [ARGUMENT...]
expected=$1 pattern=$2
shift 2
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
    echo "expected exit status $expected, got $status" >&2
    exit 1
fi
if ! printf '%s\n' "$output" | grep -Eq -- "$pattern"; then
    echo "output does not match: $pattern" >&2
    exit 1
fi
