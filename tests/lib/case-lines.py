#!/usr/bin/env python3
"""The --check-cases records (tools/wire) on standard input as the lines the tests match:
"<id> FIGURE <name> <number>", "<id> INFO <text>", then "<id> PASS", "<id> WARN: <reason>" or
"<id> FAIL: <reason>" for each case record, and "END" for the end of the cases. A line that is not
one JSON record of either kind is printed as "NOT A RECORD: <line>", which no test takes for one."""

import json
import sys

for line in sys.stdin.buffer.read().decode("utf-8", "replace").splitlines():
    try:
        record = json.loads(line)
    except ValueError:
        record = None
    if isinstance(record, dict) and set(record) == {"cases_end"}:
        print("END")
    elif isinstance(record, dict) and set(record) == {"case"}:
        case = record["case"]
        for name, value in case["figures"]:
            print("%s FIGURE %s %s" % (case["id"], name, int(value) if value == int(value) else value))
        for info in case["info"]:
            print("%s INFO %s" % (case["id"], info))
        verdict = case["verdict"]
        print("%s %s" % (case["id"], verdict if verdict == "PASS" else verdict + ": " + case["reason"]))
    else:
        print("NOT A RECORD: " + line)
