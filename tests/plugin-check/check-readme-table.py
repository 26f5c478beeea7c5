"""Checks that the README's table of check ids (section "The conformance check") says exactly what
the check table says (argument 2, `varnel-check --list --json`): the same ids in the same order,
each with its level, its description and what it guards against, and that every count of passed checks the
README shows is the number of checks that the default level makes."""
import json
import re
import sys

readme = open(sys.argv[1], encoding="utf-8").read()
with open(sys.argv[2], encoding="utf-8") as f:
    table = json.load(f)["checks"]

section = readme.split("\n## The conformance check\n", 1)[1].split("\n## ", 1)[0]
rows = []
for line in section.splitlines():
    # Cells are split at the pipes that are not escaped (`quick\|full` stays one cell).
    cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip().strip("|"))]
    if line.startswith("| `") and len(cells) == 4:
        rows.append((cells[0].strip("`"), cells[1], cells[2], cells[3]))
expected = [(c["id"], c["level"], c["description"], c["guardsAgainst"]) for c in table]
problems = []
for index in range(max(len(rows), len(expected))):
    got = rows[index] if index < len(rows) else None
    want = expected[index] if index < len(expected) else None
    if got != want:
        problems.append(f"row {index + 1}:\n  README: {got}\n  table:  {want}")
default_level = [c for c in table if c["level"] != "fuzz"]
for count in re.findall(r"\b(\d+) passed, 0 failed", readme):
    if int(count) != len(default_level):
        problems.append(f"the README shows {count} passed checks; the default level makes {len(default_level)}")
if problems:
    sys.exit("README.md and the check table differ:\n" + "\n".join(problems))
print("README table OK:", len(rows), "checks")
