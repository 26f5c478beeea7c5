#!/usr/bin/env bash
# Runs the host simulator against the green and red modules and against the faulty test plug-ins,
# checking what it prints and its exit status.
#
# Usage: check-simulator.sh VARNEL_HOST GREEN.dll RED.dll TEST_PLUGIN_DIR
set -uo pipefail

simulator=$1
green=$2
red=$3
plugins=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_COLOR=1

passed=0
failed=0
# expect NAME STATUS STDOUT_FILE STDERR_PATTERN -- ARGUMENT...
# STDOUT_FILE is compared exactly ("-" skips it); STDERR_PATTERN is an extended regular
# expression that the whole of standard error must match ("" for none at all).
expect() {
    local name=$1 status=$2 stdout_file=$3 stderr_pattern=$4
    shift 5
    "$simulator" "$@" >"$work/out" 2>"$work/err"
    local actual=$?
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
    local err
    err=$(cat "$work/err")
    if [ -z "$stderr_pattern" ] && [ -n "$err" ] || [ -n "$stderr_pattern" ] && ! [[ "$err" =~ ^${stderr_pattern}$ ]]; then
        echo "FAIL: $name: standard error was: $err"
        ok=0
    fi
    if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

for colour in green red; do
    if [ $colour = green ]; then module=$green states=0x0F; else module=$red states=0xF0; fi
    cat >"$work/$colour.expected" <<OUT
varnel-host: loading "$module"
varnel-host: LoaderPluginFactory bound as ordinal 1 and by name
LoaderPluginFactory() -> a plug-in object
OnInitialize(host, args)
  GetInterface("IVarnelHostOs") -> IVarnelHostOs
  GetInterface("IVarnelHostConsole") -> IVarnelHostConsole
  Print("Enabling $colour led...")
  WriteSMBusValue(device 0x20, register 0x08, byte $states) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x20, register 0x07, byte 0x01) -> S_OK (0x00000000)
OnInitialize -> S_OK (0x00000000)
frame 1: OnFrameMove() -> E_NOTIMPL (0x80004001)
frame 1: OnRender() -> E_NOTIMPL (0x80004001)
frame 1: OnNotify(PluginEventTitleLaunch, null) -> E_NOTIMPL (0x80004001)
LED mode register 0x07: 0x01, states register 0x08: $states
LED phases: $colour $colour $colour $colour
LED: steady $colour
OUT
    expect "$colour module" 0 "$work/$colour.expected" "" -- --frames 1 "$module"
done

head -c 1024 "$green" >"$work/truncated.dll"
echo "not a module" >"$work/text.dll"
error='varnel-host: error: '
expect "usage without a module" 2 - "${error}usage: .*" --
expect "unknown option" 2 - "${error}unknown option \"--colour\"; usage: .*" -- --colour "$green"
expect "bad frame count" 2 - "${error}--frames takes a whole number .*" -- --frames -1 "$green"
expect "missing file" 3 - "${error}\"$work/none.dll\": no such file \(Windows error 2\)" -- "$work/none.dll"
expect "text file" 4 - "${error}\"$work/text.dll\": not a Windows module" -- "$work/text.dll"
expect "64-bit DLL" 4 - "${error}\"$plugins/x64.dll\": not a 32-bit x86 module" -- "$plugins/x64.dll"
expect "program, not a DLL" 4 - "${error}\"[^\"]*\": a program, not a DLL" -- "$(dirname "$plugins")/../../tools/host-simulator/varnel-host.exe"
expect "truncated DLL" 5 - "${error}\"$work/truncated.dll\": the Windows loader refused the module .*" -- "$work/truncated.dll"
expect "no factory" 6 - "${error}the module exports ordinal 1 but no LoaderPluginFactory by name" -- "$plugins/no-factory.dll"
expect "factory returns null" 7 - "${error}LoaderPluginFactory returned no plug-in object \(null\)" -- "$plugins/null-factory.dll"
expect "OnInitialize fails" 8 - "${error}OnInitialize failed: E_FAIL \(0x80004005\)" -- "$plugins/failing-init.dll"
expect "fault in OnInitialize" 9 - \
    "${error}the plug-in faulted in OnInitialize: access violation \(0xC0000005\) at module\+0x[0-9A-F]+" \
    -- "$plugins/faulting-init.dll"
expect "fault in OnRender" 9 - \
    "${error}the plug-in faulted in OnRender \(frame 1\): access violation \(0xC0000005\) at module\+0x[0-9A-F]+" \
    -- --frames 3 "$plugins/faulting-render.dll"

# Every host call, escaped text, an unknown service and device, and a flashing LED.
cat >"$work/chatty.expected" <<OUT
varnel-host: loading "$plugins/chatty.dll"
varnel-host: LoaderPluginFactory bound as ordinal 1 and by name
LoaderPluginFactory() -> a plug-in object
OnInitialize(host, args)
  GetInterface("IVarnelNoSuchService") -> null (no such service)
  GetInterface("IVarnelHostOs") -> IVarnelHostOs
  GetInterface("IVarnelHostConsole") -> IVarnelHostConsole
  Print("line one\\n\\x1B[31mtwo\\"")
  Sleep(5)
  GetTickCount() -> 5
  AllocateMemory(64) -> a block
  FreeMemory(a block)
  ReadSMBusValue(device 0x20, register 0x08, byte) -> 0x00, S_OK (0x00000000)
  WriteSMBusValue(device 0x20, register 0x08, byte 0x50) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x20, register 0x07, byte 0x01) -> S_OK (0x00000000)
  WriteSMBusValue(device 0x15, register 0x01, word 0x1234) -> E_FAIL (0x80004005), no such device
OnInitialize -> S_OK (0x00000000)
LED mode register 0x07: 0x01, states register 0x08: 0x50
LED phases: off red off red
LED: fast flashing red (185 ms per phase, 740 ms per cycle)
OUT
expect "every host call" 0 "$work/chatty.expected" "" -- "$plugins/chatty.dll"

echo "simulator: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
