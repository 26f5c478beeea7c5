"""Checks varnel-check's SARIF log (argument 1) against the JSON document of the same run (argument
2) and the check table (argument 3, `--list --json`): one rule per check id, in the table's order,
with its description and what it guards against; one result per FAIL (error) and WARN (warning),
and per check skipped by --skip (not applicable), in order, each naming its rule by id and index, with the reason as its message, at the plug-in."""
import json
import sys

def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)

log, document, table = load(sys.argv[1]), load(sys.argv[2]), load(sys.argv[3])["checks"]
assert log["version"] == "2.1.0" and len(log["runs"]) == 1, log.keys()
run = log["runs"][0]
rules = run["tool"]["driver"]["rules"]
assert [r["id"] for r in rules] == [c["id"] for c in table], [r["id"] for r in rules]
for rule, check in zip(rules, table):
    assert rule["shortDescription"]["text"] == check["description"], rule
    assert check["guardsAgainst"] in rule["fullDescription"]["text"], rule
findings = [c for c in document["checks"]
            if c["status"] in ("FAIL", "WARN") or c["reason"].startswith("skipped by --skip")]
results = run["results"]
assert len(results) == len(findings) and findings, (len(results), len(findings))
for result, check in zip(results, findings):
    assert result["ruleId"] == check["id"] and rules[result["ruleIndex"]]["id"] == check["id"], result
    assert result["level"] == {"FAIL": "error", "WARN": "warning", "SKIP": "none"}[check["status"]], result
    assert (result.get("kind") == "notApplicable") == (check["status"] == "SKIP"), result
    assert result["message"]["text"] == check["reason"], result
    # Without a source line (this module has no debug information) a finding lies in the plug-in.
    assert result["locations"][0]["physicalLocation"]["artifactLocation"]["index"] == 0
    assert ("stacks" in result) == bool(check["stack"]), (result, check)
assert run["artifacts"][0]["hashes"]["sha-256"] == document["module_sha256"]
assert run["invocations"][0]["executionSuccessful"] is True
print("SARIF log OK:", len(rules), "rules,", len(results), "results")
