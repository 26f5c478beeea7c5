#!/usr/bin/env python3
"""Holds the reference pages' option tables to the one table of options (tools/options).

For each page, every row of its option table whose first cell names an option must name it as the
table does (`--frames N`, `--level quick|full|fuzz`, `-j N`, `--jobs N`; one alternative of an
argument, as `--skip ID=REASON`, or a bracketed addition, as `--list [--json]`, counts), say the
table's bounds and default of a whole number in its words ("0 to 100000", "default 0"), and the
page must have a row for every option the table gives its modes.
Usage: check-option-pages.py DOCS_DIR VARNEL_OPTIONS
"""
import re
import subprocess
import sys

docs, program = sys.argv[1:3]
# page: (the modes whose options it documents, the options it leaves to another page)
PAGES = {
    "simulator.md": ({"run", "console"}, {"--console"}),
    "checks.md": ({"check", "list"}, {"--check", "--help"}),
    "deploy.md": ({"deploy"}, {"--deploy", "--deployed", "--rollback", "--help"}),
}

rows = [line.split("\t") for line in subprocess.run([program], check=True, capture_output=True,
                                                    text=True).stdout.splitlines()]
failures = []
for page, (modes, elsewhere) in PAGES.items():
    table = [r for r in rows if set(r[5].split(",")) & modes]
    wanted = {r[0] for r in table} - elsewhere
    documented = set()
    with open(f"{docs}/{page}", encoding="utf-8") as f:
        lines = [l for l in f if re.match(r"^\| `-", l)]
    for line in lines:
        first, meaning = [c.strip() for c in line.strip().strip("|").split(" | ", 1)]
        meaning = meaning.replace("`", "")
        for cell in re.findall(r"`([^`]+)`", first):
            cell = re.sub(r" \[[^]]*\]$", "", cell.replace("\\|", "|"))
            name = cell.split(" ")[0]
            named = [r for r in table if name in (r[0], r[1])]
            row = next((r for r in named if r[2] == cell), named[0] if named else None)
            if row is None:
                failures.append(f"{page}: `{cell}` is no option of {', '.join(sorted(modes))} in the table")
                continue
            documented.add(row[0])
            synopsis = row[2] if name == row[0] else name + row[2][len(row[0]):]
            argument = synopsis[len(name) + 1:]
            if cell != synopsis and cell[len(name) + 1:] not in argument.split("|"):
                failures.append(f"{page}: `{cell}`, but the table names it `{synopsis}`")
            if " to " in row[3] and row[3] not in meaning:
                failures.append(f"{page}: {name}'s row does not say its bounds, {row[3]}")
            if " to " in row[3] and row[4] != "-" and f"default {row[4]}" not in meaning:
                failures.append(f"{page}: {name}'s row does not say its default, default {row[4]}")
    for missing in sorted(wanted - documented):
        failures.append(f"{page}: no row for {missing}, which the table gives {', '.join(sorted(modes))}")
for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print(f"the option tables of {', '.join(PAGES)} name every option as the table does")
