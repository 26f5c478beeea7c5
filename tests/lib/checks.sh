# The counting that the test scripts share. Source it, then call
#   check DESCRIPTION COMMAND...
# for each check: a command that fails counts as failed and prints "FAIL: DESCRIPTION". The
# script ends with its own summary line from $passed and $failed.
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}
