"""Checks that varnel-check's JSON document parses as UTF-8, names the plug-in by the path it was
given (argument 2; a path with letters outside ASCII must come back as they are), says its schema,
the tool's version and its level, and holds one entry per check of the check table (argument 3,
`varnel-check --list --json`), in its order, each with its duration; records the run's options, its
start and the module's SHA-256. The JSON Schema's check is validate-json.py's."""
import hashlib
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    document = json.load(f)
with open(sys.argv[3], encoding="utf-8") as f:
    table = json.load(f)["checks"]
ids = [c["id"] for c in table]
run_ids = [c["id"] for c in table if c["kind"] == "run"]
assert document["plugin"] == sys.argv[2], (document["plugin"], sys.argv[2])
checks = document["checks"]
assert [c["id"] for c in checks] == ids, [c["id"] for c in checks]
assert ids[-len(run_ids):] == run_ids and all(c["kind"] == "file" for c in table[:-len(run_ids)]), ids
assert all(c["status"] in ("PASS", "WARN", "FAIL", "SKIP") for c in checks)
fuzz = checks[ids.index("fuzz")]
assert fuzz["status"] == "SKIP" and fuzz["reason"] == "a check of level fuzz, above the level full chosen", fuzz
assert document["seed"] is None, document["seed"]
assert document["schema"] == 4 and document["level"] == "full" and document["rounds"] == 1, document
assert document["status"] == "passed" and document["reason"] is None, document
assert document["engine"] == "windows" and document["fuzz_runs"] is None and document["memory_limit"] is None
assert document["started"].endswith("Z") and document["hostname"], document
with open(sys.argv[2], "rb") as f:
    assert document["module_sha256"] == hashlib.sha256(f.read()).hexdigest(), document["module_sha256"]
run_checks = [c for c in checks if c["engine"] is not None and c["status"] != "SKIP"]
assert run_checks and all(c["rounds"] == [c["status"]] for c in run_checks), run_checks
assert isinstance(document["version"], str) and document["version"], document["version"]
assert all(isinstance(c["duration_ms"], (int, float)) and c["duration_ms"] >= 0 for c in checks)
assert document["duration_ms"] >= max(c["duration_ms"] for c in checks), document["duration_ms"]
assert all(c["level"] in ("quick", "full", "fuzz") for c in table)
frames = checks[ids.index("frames")]
assert frames["figures"] == {"OnFrameMove.median_us": 3, "OnFrameMove.max_us": 12.5}, frames
assert checks[ids.index("initialize")]["info"] == ["LED: steady green"]
# A passing run has no findings, and so no stacks.
assert all(c["stack"] == [] for c in checks), [c for c in checks if c["stack"]]
assert document["passed"] == len(checks) - 1 and document["failed"] == 0 and document["skipped"] == 1
print("JSON document OK:", len(checks), "checks")
