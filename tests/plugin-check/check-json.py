"""Checks that varnel-check's JSON document parses as UTF-8, names the plug-in by the path it was
given (argument 2; a path with letters outside ASCII must come back as they are) and holds one entry
per check id in order."""
import json
import sys

RUN_IDS = ["load-unload", "factory", "initialize", "initialize-again", "host-calls", "no-host",
           "no-os-services", "no-console", "no-services", "frames"]
FILE_IDS = ["module-format", "relocatable", "nx-compatible", "imports", "sections", "cpu",
            "factory-export", "tls"]

with open(sys.argv[1], encoding="utf-8") as f:
    document = json.load(f)
assert document["plugin"] == sys.argv[2], (document["plugin"], sys.argv[2])
checks = document["checks"]
assert [c["id"] for c in checks] == FILE_IDS + RUN_IDS, [c["id"] for c in checks]
assert all(c["status"] in ("PASS", "WARN", "FAIL") for c in checks)
frames = checks[-1]
assert frames["figures"] == {"OnFrameMove.median_us": 3, "OnFrameMove.max_us": 12.5}, frames
assert checks[FILE_IDS.index("tls") + 1 + RUN_IDS.index("initialize")]["info"] == ["LED: steady green"]
assert document["passed"] == len(checks) and document["failed"] == 0
print("JSON document OK:", len(checks), "checks")
