#!/usr/bin/env bash
# Runs the host simulator against the green and red modules and against the faulty test plug-ins,
# checking what it prints and its exit status. It runs the varnel-host script, as a user does, with
# the simulator program that the build just made.
#
# Usage: check-simulator.sh VARNEL_HOST_SCRIPT VARNEL_HOST_EXE GREEN.dll RED.dll TEST_PLUGIN_DIR
set -uo pipefail

simulator=$1
export VARNEL_HOST_PROGRAM=$2
green=$3
red=$4
plugins=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_COLOR=1

passed=0
failed=0
# expect NAME STATUS STDOUT_FILE STDERR_PATTERN -- ARGUMENT...
# STDOUT_FILE is compared exactly ("-" skips it); STDERR_PATTERN is an extended regular
# expression that the whole of standard error must match ("" for none at all). Standard output
# must never hold a line from Wine itself.
expect() {
    local name=$1 status=$2 stdout_file=$3 stderr_pattern=$4
    shift 5
    "$simulator" "$@" >"$work/out" 2>"$work/err"
    check "$name" $? "$status" "$stdout_file" "$stderr_pattern"
}

check() {
    local name=$1 actual=$2 status=$3 stdout_file=$4 stderr_pattern=$5
    local ok=1
    if [ "$actual" -ne "$status" ]; then
        echo "FAIL: $name: exit status $actual, expected $status"
        ok=0
    fi
    if [ "$stdout_file" != "-" ] && ! diff -u "$stdout_file" "$work/out" >"$work/diff"; then
        echo "FAIL: $name: output differs:"
        cat "$work/diff"
        ok=0
    fi
    if grep -qE '^(wine:|Unhandled exception|Register dump)' "$work/out" "$work/err"; then
        echo "FAIL: $name: Wine's own output reached the user"
        ok=0
    fi
    local err
    err=$(cat "$work/err")
    if [ -z "$stderr_pattern" ] && [ -n "$err" ] || [ -n "$stderr_pattern" ] && ! [[ "$err" =~ ^${stderr_pattern}$ ]]; then
        echo "FAIL: $name: standard error was: $err"
        ok=0
    fi
    if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

# The start of every run that gets as far as the factory.
started() {
    cat <<OUT
varnel-host: loading "$1"
varnel-host: LoaderPluginFactory bound as ordinal 1 and by name
LoaderPluginFactory() -> a plug-in object
OUT
}

led_run() {
    local module=$1 colour=$2 states=$3
    started "$module"
    cat <<OUT
OnInitialize(host, args)
  GetInterface("IVarnelHostOs") -> IVarnelHostOs
  GetInterface("IVarnelHostConsole") -> IVarnelHostConsole
  Print("Enabling $colour led...")
  WriteSMBusValue(device 0x20 (SMC), register 0x08 (LED states), byte $states) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x20 (SMC), register 0x07 (LED mode), byte 0x01) -> S_OK (0x00000000)
OnInitialize -> S_OK (0x00000000)
frame 1: OnFrameMove() -> E_NOTIMPL (0x80004001)
frame 1: OnRender() -> E_NOTIMPL (0x80004001)
frame 1: OnNotify(PluginEventTitleLaunch, null) -> E_NOTIMPL (0x80004001)
LED mode register 0x07: 0x01, states register 0x08: $states
LED phases: $colour $colour $colour $colour
LED: steady $colour
OUT
}

led_run "$green" green 0x0F >"$work/green.expected"
expect "green module" 0 "$work/green.expected" "" -- --frames 1 "$green"
led_run "$red" red 0xF0 >"$work/red.expected"
expect "red module" 0 "$work/red.expected" "" -- --frames 1 "$red"

# A path with a space and letters outside ASCII, also outside every Windows code page that holds
# the others (Cyrillic, Japanese), loaded and shown as typed.
unicode_dir="$work/try wörk жук 日本"
mkdir -p "$unicode_dir"
cp "$green" "$unicode_dir/Plug-in é.dll"
led_run "$unicode_dir/Plug-in é.dll" green 0x0F >"$work/unicode.expected"
expect "non-ASCII path" 0 "$work/unicode.expected" "" -- --frames 1 "$unicode_dir/Plug-in é.dll"

head -c 1024 "$green" >"$work/headers-only.dll"
size=$(stat -c %s "$green")
head -c $((size - 16)) "$green" >"$work/cut.dll"
head -c 200 "$green" >"$work/cut-headers.dll"
echo "not a module" >"$work/text.dll"
error='varnel-host: error: '
refused='the Windows loader would refuse the module: '
expect "usage without a module" 2 - "${error}usage: .*" --
expect "unknown option" 2 - "${error}unknown option \"--colour\"; usage: .*" -- --colour "$green"
expect "bad frame count" 2 - "${error}--frames takes a whole number .*" -- --frames -1 "$green"
expect "bad time limit" 2 - "${error}--timeout takes a whole number of seconds .*" -- --timeout 0 "$green"
expect "missing file" 3 - "${error}\"$work/none.dll\": no such file \(Windows error 2\)" -- "$work/none.dll"
expect "text file" 4 - "${error}\"$work/text.dll\": not a Windows module" -- "$work/text.dll"
expect "64-bit DLL" 4 - "${error}\"$plugins/x64.dll\": not a 32-bit x86 module" -- "$plugins/x64.dll"
expect "program, not a DLL" 4 - "${error}\"[^\"]*\": a program, not a DLL" -- "$VARNEL_HOST_PROGRAM"
expect "headers cut short" 5 - "${error}\"$work/cut-headers.dll\": ${refused}its headers are cut short or damaged" \
    -- "$work/cut-headers.dll"
expect "file ends after its headers" 5 - \
    "${error}\"$work/headers-only.dll\": ${refused}its section \"\.text\" lies past the end of the file .*" \
    -- "$work/headers-only.dll"
expect "file cut inside its last section" 5 - \
    "${error}\"$work/cut.dll\": ${refused}its section \"[.a-z]+\" lies past the end of the file \(data at 0x[0-9A-F]+, [0-9]+ bytes; the file has $((size - 16)) bytes\)" \
    -- "$work/cut.dll"
expect "missing imported function" 5 - \
    "${error}\"$plugins/missing-import.dll\": ${refused}\"kernel32.dll\" has no function \"VarnelNoSuchFunction\", which the module imports \(Windows error 127\)" \
    -- "$plugins/missing-import.dll"
expect "no factory" 6 - "${error}the module exports ordinal 1 but no LoaderPluginFactory by name" -- "$plugins/no-factory.dll"
expect "factory returns null" 7 - "${error}LoaderPluginFactory returned no plug-in object \(null\)" -- "$plugins/null-factory.dll"
expect "OnInitialize fails" 8 - "${error}OnInitialize failed: E_FAIL \(0x80004005\)" -- "$plugins/failing-init.dll"
expect "fault in OnInitialize" 9 - \
    "${error}the plug-in faulted in OnInitialize: access violation \(0xC0000005\) at module\+0x[0-9A-F]+, writing 0x00000000 \(a null pointer\)" \
    -- "$plugins/faulting-init.dll"
expect "fault in OnRender" 9 - \
    "${error}the plug-in faulted in OnRender \(frame 1\): access violation \(0xC0000005\) at module\+0x[0-9A-F]+, writing 0x00000000 \(a null pointer\)" \
    -- --frames 3 "$plugins/faulting-render.dll"
expect "fault hidden by the plug-in's own filter" 9 - \
    "${error}the plug-in faulted in OnInitialize: access violation \(0xC0000005\) at module\+0x[0-9A-F]+, writing 0x00000000 \(a null pointer\); the plug-in had replaced the host's unhandled-exception filter, and the process ended \(exit code 0\)" \
    -- "$plugins/hidden-fault.dll"
expect "fault passed on by the plug-in's own filter" 9 - \
    "${error}the plug-in faulted in OnInitialize: access violation \(0xC0000005\) at module\+0x[0-9A-F]+, writing 0x00000000 \(a null pointer\); the plug-in had replaced the host's unhandled-exception filter, and the process ended \(exit code 0xC0000005\)" \
    -- "$plugins/passing-filter.dll"
{
    started "$plugins/bad-pointer.dll"
    cat <<OUT
OnInitialize(host, args)
  GetInterface("IVarnelHostConsole") -> IVarnelHostConsole
  Print(unreadable text at 0x00000010) -> E_POINTER (0x80004003)
OUT
} >"$work/bad-pointer.expected"
expect "bad pointer to the host" 9 "$work/bad-pointer.expected" \
    "${error}the plug-in handed the host's Print an unreadable text \(0x00000010\) in OnInitialize" \
    -- "$plugins/bad-pointer.dll"
expect "C++ exception escapes" 10 - \
    "${error}a C\+\+ exception escaped OnInitialize \(operations must report failures as HRESULT codes\)" \
    -- "$plugins/cpp-exception.dll"
started "$plugins/exit-zero.dll" >"$work/exit-zero.expected"
expect "ExitProcess(0) in OnInitialize" 11 "$work/exit-zero.expected" \
    "${error}the plug-in ended the process during OnInitialize \(exit code 0\), as ExitProcess, abort or a runtime's terminate do; the run did not finish" \
    -- "$plugins/exit-zero.dll"
expect "ExitProcess(5) in OnInitialize" 11 - \
    "${error}the plug-in ended the process during OnInitialize \(exit code 5\), .*" -- "$plugins/exit-five.dll"
expect "wrong calling convention" 12 - \
    "${error}OnInitialize left the stack unbalanced: it left 8 bytes of arguments on it; the plug-in's OnInitialize does not use the interface's calling convention \(thiscall on 32-bit x86\)" \
    -- "$plugins/wrong-convention.dll"
expect "a forged \"done\"" 11 - \
    "${error}the worker said it was done after 2 of the plan's 3 operations \(last: OnInitialize\); the run did not finish" \
    -- "$plugins/forged-done.dll"
expect "hang" 13 - "${error}OnInitialize did not return within 1 s \(--timeout\); the worker was stopped" \
    -- --timeout 1 "$plugins/hang.dll"

# Failures of the varnel-host script itself: one line each, with a status of its own.
VARNEL_HOST_PROGRAM="$work/none.exe" "$simulator" "$green" >"$work/out" 2>"$work/err"
check "simulator not built" $? 20 - "${error}the simulator is not built yet \($work/none.exe is missing\); run make first"
mkdir -p "$work/bin"
for tool in bash dirname stat id sed grep; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
PATH="$work/bin" "$simulator" "$green" >"$work/out" 2>"$work/err"
check "Wine missing" $? 21 - "${error}Wine is not installed; .*"
mkdir -p "$work/foreign-prefix"
if chown nobody "$work/foreign-prefix" 2>/dev/null; then
    VARNEL_WINEPREFIX="$work/foreign-prefix" "$simulator" "$green" >"$work/out" 2>"$work/err"
    check "prefix of another user" $? 22 - "${error}the Wine prefix $work/foreign-prefix belongs to another user; .*"
fi

# A real C++ runtime: MinGW's g++ finds no handler, its terminate says so and aborts.
expect "C++ exception through a runtime's terminate" 11 - \
    "${error}the plug-in ended the process during OnInitialize \(exit code 3\), as ExitProcess, abort or a runtime's terminate do; the run did not finish" \
    -- "$plugins/throwing-mingw.dll"
if ! grep -qxF "varnel-host: the plug-in wrote outside the host console: \"terminate called after throwing an instance of 'std::runtime_error'\"" "$work/out"; then
    echo "FAIL: the runtime's own message is not shown as the plug-in's output:"
    cat "$work/out"
    failed=$((failed + 1))
fi

# Interrupted while its output is no terminal: a status of its own, and no process left behind.
timeout --preserve-status -s INT 1 "$simulator" --timeout 30 "$plugins/hang.dll" >"$work/out" 2>"$work/err"
check "SIGINT" $? 130 - "${error}interrupted by SIGINT; the simulator and its worker were stopped"
timeout --preserve-status -s TERM 1 "$simulator" --timeout 30 "$plugins/hang.dll" >"$work/out" 2>"$work/err"
check "SIGTERM" $? 143 - "${error}interrupted by SIGTERM; the simulator and its worker were stopped"
timeout --preserve-status -s HUP 1 "$simulator" --timeout 30 "$plugins/hang.dll" >"$work/out" 2>"$work/err"
check "SIGHUP" $? 129 - "${error}interrupted by SIGHUP; the simulator and its worker were stopped"
sleep 0.5
if ps -eo args | grep -F -- "$plugins/hang.dll" | grep -qv grep; then
    echo "FAIL: a worker of an interrupted run is still running"
    failed=$((failed + 1))
else
    passed=$((passed + 1))
fi

# Every host call, escaped and UTF-8 text, null and long texts, the path in PluginDllArgs (as the
# Windows loader names the file: under Wine the Unix path on drive Z:), an unknown service and
# device, and a flashing LED.
loaded_chatty=$(printf 'Z:%s' "$plugins/chatty.dll" | sed 's|/|\\\\|g')
{
    started "$plugins/chatty.dll"
    cat <<OUT
OnInitialize(host, args)
  GetInterface("IVarnelNoSuchService") -> null (no such service)
  GetInterface("IVarnelHostOs") -> IVarnelHostOs
  GetInterface("IVarnelHostConsole") -> IVarnelHostConsole
  Print("line one\\n\\x1B[31mtwo\\"")
  Print("grün — \\xFF\\xC3")
  Print(null) -> E_POINTER (0x80004003)
  Print("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn"... (cut to 96 of 300 bytes))
  Print("$loaded_chatty")
  GetInterface(null) -> null (no such service)
  Sleep(5)
  GetTickCount() -> 5
  AllocateMemory(64) -> a block
  FreeMemory(a block)
  ReadSMBusValue(device 0x20 (SMC), register 0x08 (LED states), byte) -> 0x00, S_OK (0x00000000)
  WriteSMBusValue(device 0x20 (SMC), register 0x08 (LED states), byte 0x50) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x20 (SMC), register 0x07 (LED mode), byte 0x01) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x15, register 0x01, word 0x1234) -> E_FAIL (0x80004005), no such device
  WriteSMBusValue(device 0xA8 (EEPROM), register 0x00, byte 0x00) -> E_FAIL (0x80004005), not emulated
  WriteSMBusValue(device 0x20 (SMC), register 0x06 (fan speed), byte 0x14) -> S_OK (0x00000000); on a console this would set the fan speed to 40 %
OnInitialize -> S_OK (0x00000000)
LED mode register 0x07: 0x01, states register 0x08: 0x50
LED phases: off red off red
LED: fast flashing red (185 ms per phase, 740 ms per cycle)
OUT
} >"$work/chatty.expected"
expect "every host call" 0 "$work/chatty.expected" "" -- "$plugins/chatty.dll"

# The SMC's two documented flashing patterns, as its LED would show them.
for pattern in "slow-red 0xC0 red red off off|slow flashing red" "fast-red 0xA0 red off red off|fast flashing red"; do
    read -r kind states phases <<<"${pattern%%|*}"
    verdict=${pattern#*|}
    { started "$plugins/$kind.dll"; cat <<OUT; } >"$work/$kind.expected"
OnInitialize(host, args)
  GetInterface("IVarnelHostOs") -> IVarnelHostOs
  WriteSMBusValue(device 0x20 (SMC), register 0x08 (LED states), byte $states) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x20 (SMC), register 0x07 (LED mode), byte 0x01) -> S_OK (0x00000000)
OnInitialize -> S_OK (0x00000000)
LED mode register 0x07: 0x01, states register 0x08: $states
LED phases: $phases
LED: $verdict (185 ms per phase, 740 ms per cycle)
OUT
    expect "LED $states" 0 "$work/$kind.expected" "" -- "$plugins/$kind.dll"
done

# What a plug-in writes past the host console is shown as such, quoted, and does not stop the run.
"$simulator" "$plugins/stray-output.dll" >"$work/out" 2>"$work/err"
check "output past the host console" $? 0 - ""
if ! grep -qxF 'varnel-host: the plug-in wrote outside the host console: "stray \x1B[31mtext"' "$work/out"; then
    echo "FAIL: output past the host console: not shown as such:"
    cat "$work/out"
    failed=$((failed + 1))
fi

echo "simulator: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
