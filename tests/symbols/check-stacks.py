"""Runs varnel-check on a plug-in with every report a CI reads and checks the call stack each one
gives the finding of one check, against the module's symbols as the reason names them:
check-stacks.py DIR CHECK LINE FRAMES -- COMMAND...

DIR takes the reports; CHECK is the check id of the finding; LINE is the innermost frame's line
("-" when unknown, "*" any line); FRAMES the functions innermost first, comma-separated, "-" for a frame
without a symbol (a module without debug information). The JSON report must hold the frames in
that order, its RVAs those the reason names in order, and validate against its schema (the path
after --schema-report); the JUnit failure text its top frames; the SARIF log (valid against the
schema after --schema-sarif) the innermost frame's source line and function as the result's
location, every frame in its stack; the GitHub annotation file= and line= where the innermost
frame has them."""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import jsonschema

arguments = sys.argv[1:]
schemas = {}
while arguments[0].startswith("--schema-"):
    schemas[arguments[0][len("--schema-"):]] = arguments[1]
    arguments = arguments[2:]
folder, check_id, line, frames = arguments[:4]
assert arguments[4] == "--", arguments
command = arguments[5:]
expected_functions = [None if f == "-" else f for f in frames.split(",")]
expected_line = None if line == "-" else line if line == "*" else int(line)
os.makedirs(folder, exist_ok=True)
reports = {kind: os.path.join(folder, "report." + kind) for kind in ("json", "xml", "sarif")}
run = subprocess.run(command + ["--json", reports["json"], "--junit", reports["xml"], "--sarif", reports["sarif"],
                                "--github"],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                     env={k: v for k, v in dict(os.environ, GITHUB_STEP_SUMMARY="").items() if k != "GITHUB_WORKSPACE"})
problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)
    return condition


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def valid(document, schema_path, what):
    validator = jsonschema.Draft202012Validator(load(schema_path), format_checker=jsonschema.FormatChecker())
    for error in validator.iter_errors(document):
        problems.append(f"{what}: {'/'.join(str(p) for p in error.absolute_path)}: {error.message}")


expect(run.returncode == 1, f"exit status {run.returncode}, not 1")
document = load(reports["json"])
valid(document, schemas["report"], "JSON report")
finding = next((c for c in document["checks"] if c["id"] == check_id and c["status"] in ("FAIL", "WARN")), None)
if expect(finding is not None, f"no finding of {check_id}"):
    stack = finding["stack"]
    expect([f["function"] for f in stack] == expected_functions,
           f"stack functions {[f['function'] for f in stack]}, not {expected_functions}")
    # The stack is the frames the reason names: its first address, then each call that led there.
    named = [int(m.group(2), 16) for m in re.finditer(r"(RVA |module\+)0x([0-9A-F]+)", finding["reason"])]
    expect([f["rva"] for f in stack] == named[:len(stack)],
           f"stack RVAs {[hex(f['rva']) for f in stack]}, the reason names {[hex(r) for r in named]}")
    for frame in stack:
        known = frame["function"] is not None
        expect((frame["file"] is not None) == known and (frame["line"] is not None) == known,
               f"a frame with some of function, file and line: {frame}")
        if known:
            text = f"{frame['function']} ({frame['file']}:{frame['line']})"
            expect(text in finding["reason"], f"the reason does not name the frame as {text}")
    innermost = stack[0] if stack else {}
    expect(isinstance(innermost.get("line"), int) if expected_line == "*" else innermost.get("line") == expected_line,
           f"innermost line {innermost.get('line')}, not {expected_line}")

    # JUnit: the failure's text ends with the top frames, as the text report names them.
    if finding["status"] == "FAIL":
        case = next(c for c in ElementTree.parse(reports["xml"]).iter("testcase") if c.get("name").startswith(check_id))
        text = case.find("failure").text
        listed = text.split("call stack, innermost first:\n", 1)[-1].splitlines()
        expected_lines = [f"  RVA 0x{f['rva']:X}" + (f" in {f['function']} ({f['file']}:{f['line']})"
                                                       if f["function"] else "") for f in stack]
        expect(listed == expected_lines, f"JUnit frames {listed}, not {expected_lines}")

    # SARIF: located at the innermost frame's source line, with every frame in its stack.
    log = load(reports["sarif"])
    valid(log, schemas["sarif"], "SARIF log")
    result = next(r for r in log["runs"][0]["results"] if r["ruleId"] == check_id)
    location = result["locations"][0]
    physical = location["physicalLocation"]
    if innermost.get("file"):
        expect(physical["artifactLocation"]["uri"].endswith("/" + os.path.basename(innermost["file"])),
               f"SARIF location {physical}")
        expect(physical.get("region", {}).get("startLine") == innermost["line"], f"SARIF region {physical}")
        expect(location["logicalLocations"][0]["name"] == innermost["function"], f"SARIF logical location {location}")
    else:
        expect(physical["artifactLocation"].get("index") == 0 and "region" not in physical,
               f"SARIF location without a source {physical}")
    expect(location["message"]["text"].startswith(f"RVA 0x{innermost['rva']:X} of "), f"SARIF location {location}")
    sarif_frames = result["stacks"][0]["frames"]
    expect([f["location"]["message"]["text"].split(" ")[1] for f in sarif_frames] ==
           [f"0x{f['rva']:X}" for f in stack], f"SARIF stack {sarif_frames}")

    # GitHub: the annotation names the innermost frame's file and line where they are known.
    annotation = next((l for l in run.stdout.splitlines() if re.match(r"::(error|warning) .*title=" + check_id, l)), "")
    where = re.match(r"::\w+ (?:file=([^,]*),line=(\d+),)?title=", annotation)
    if expect(where is not None, f"no annotation of {check_id}"):
        if innermost.get("file"):
            expect(where.group(1) == innermost["file"].replace(":", "%3A").replace(",", "%2C") and
                   int(where.group(2)) == innermost["line"], f"annotation {annotation}")
        else:
            expect(where.group(1) is None, f"an annotation with a file: {annotation}")

if problems:
    print("command:", " ".join(command))
    print("\n".join(problems))
    print("output:\n" + run.stdout)
    sys.exit(1)
print(f"{check_id}: {len(finding['stack'])} frames in every report")
