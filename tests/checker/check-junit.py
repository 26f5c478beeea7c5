"""Reads varnel-check's JUnit report (argument 1) with a JUnit parser, as a CI system does, and checks
it against the JSON document of the same run (argument 2): one test case per check, in order, a
FAIL as a failure whose message is the reason, a SKIP as skipped, everything else passed."""
import json
import re
import sys

from junitparser import Failure, JUnitXml, Skipped

report = JUnitXml.fromfile(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    document = json.load(f)
suites = list(report)
assert len(suites) == 1, suites
suite = suites[0]
assert suite.name == document["plugin"], (suite.name, document["plugin"])
cases = list(suite)
assert [case.name for case in cases] == [c["id"] for c in document["checks"]], [case.name for case in cases]
for case, check in zip(cases, document["checks"]):
    kinds = [type(result) for result in case.result]
    if check["status"] == "FAIL":
        assert kinds == [Failure] and case.result[0].message == check["reason"], (check, case.result)
    elif check["status"] == "SKIP":
        assert kinds == [Skipped] and case.result[0].message == check["reason"], (check, case.result)
    else:
        assert kinds == [] and case.is_passed, (check, case.result)
    if check["status"] == "WARN":
        assert ("WARN: " + check["reason"]) in case.system_out, case.system_out
    assert case.time >= 0
assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", suite.timestamp) and suite.hostname, (suite.timestamp, suite.hostname)
assert suite.timestamp + "Z" == document["started"] and suite.hostname == document["hostname"]
properties = {p.name: p.value for p in suite.properties()}
assert properties["engine"] == document["engine"] and properties["module-sha256"] == document["module_sha256"]
assert suite.tests == len(cases) and suite.failures == document["failed"] and suite.skipped == document["skipped"]
print("JUnit report OK:", len(cases), "test cases,", suite.failures, "failed,", suite.skipped, "skipped")
