"""Checks that the checks page's table of check ids (docs/checks.md, section "The conformance
check") says exactly what the check table says (argument 2, `varnel-check --list --json`): the same
ids in the same order, each with its level, its description and what it guards against, and that
every count of passed checks that page and the other pages given after it (the README, the rest of
docs/) show is the number of checks that the default level makes.

Usage: check-docs-table.py docs/checks.md CHECKS.json [PAGE...]"""
import json
import re
import sys

page = open(sys.argv[1], encoding="utf-8").read()
others = {path: open(path, encoding="utf-8").read() for path in sys.argv[3:]}
with open(sys.argv[2], encoding="utf-8") as f:
    table = json.load(f)["checks"]

section = page.split("\n## The conformance check\n", 1)[1].split("\n## ", 1)[0]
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
        problems.append(f"row {index + 1}:\n  page:  {got}\n  table: {want}")
default_level = [c for c in table if c["level"] != "fuzz"]
for path, text in [(sys.argv[1], page)] + list(others.items()):
    for count in re.findall(r"\b(\d+) passed, 0 failed", text):
        if int(count) != len(default_level):
            problems.append(f"{path} shows {count} passed checks; the default level makes {len(default_level)}")
if problems:
    sys.exit("the documentation and the check table differ:\n" + "\n".join(problems))
print("checks page's table OK:", len(rows), "checks")
