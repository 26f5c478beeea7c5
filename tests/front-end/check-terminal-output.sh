#!/usr/bin/env bash
# A run on a terminal: with NO_COLOR set not one escape sequence reaches it (neither the LED's
# colour nor a Windows console's cursor sequences), and without it only the LED's colour does.
#
# Usage: check-terminal-output.sh VARNEL-HOST MODULE.dll   (VARNEL_HOST_PROGRAM names the simulator)
set -uo pipefail
front_end=$1 module=$2
failed=0
escapes() {  # escapes [VARIABLE=VALUE]: the escape sequences a run on a pseudo-terminal prints
    script -qec "env $1 $(printf '%q ' "$front_end" "$module")" /dev/null | grep -o $'\e\\[[0-9;?]*[A-Za-z]'
}
plain=$(escapes NO_COLOR=1)
if [ -n "$plain" ]; then
    echo "NO_COLOR=1 on a terminal printed escape sequences: $(printf '%s' "$plain" | cat -v | tr '\n' ' ')"
    failed=1
fi
coloured=$(escapes VARNEL_UNUSED=1)
if [ -z "$coloured" ] || grep -qv $'\e\\[[0-9;]*m' <<<"$coloured"; then
    echo "a run on a terminal printed other escape sequences than colours, or none: $(printf '%s' "$coloured" | cat -v | tr '\n' ' ')"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "terminal output: no escape sequence with NO_COLOR, colours alone without it"
exit "$failed"
