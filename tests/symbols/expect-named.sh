#!/usr/bin/env bash
# Runs a command and checks its exit status and that its output (standard output and error
# together) holds a line matching an extended regular expression.
# Usage: expect-named.sh STATUS PATTERN COMMAND...
expected_status=$1 pattern=$2
shift 2
output=$("$@" 2>&1)
status=$?
if [ "$status" -ne "$expected_status" ] || ! grep -Eq -- "$pattern" <<<"$output"; then
    echo "command: $*"
    echo "exit status $status (expected $expected_status); no line matches: $pattern"
    echo "output:"
    printf '%s\n' "$output"
    exit 1
fi
