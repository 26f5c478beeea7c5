"""Makes the SDK's manual pages from the documentation they summarise, so that no option is
described twice: each page's synopsis, description and option list are taken from the sections and
option tables of the reference pages (docs/simulator.md, docs/checks.md) and the tools' README, and
from the usage lines of `varnel-host --help`, which the front end writes from the table of options.

Usage: make-manpages.py OUTPUT_DIR VERSION DOCS_DIR TOOLS_README.md VARNEL_HOST_HELP.txt

Writes OUTPUT_DIR/<program>.1 for varnel-host and each checking tool; the build compresses them.
"""
import re
import sys

output_dir, version, docs_dir, tools_readme_path, help_path = sys.argv[1:6]
with open(f"{docs_dir}/simulator.md", encoding="utf-8") as f:
    SIMULATOR = f.read()
with open(f"{docs_dir}/checks.md", encoding="utf-8") as f:
    CHECKS = f.read()
with open(tools_readme_path, encoding="utf-8") as f:
    TOOLS_README = f.read()
HELP = "usage: varnel-host --help\n"  # a tree that built no front end names where the usage is
if help_path != "-":
    with open(help_path, encoding="utf-8") as f:
        HELP = f.read()


def section(text, heading):
    """The body of the Markdown section whose heading starts with `heading`, up to the next heading
    of the same or a higher level."""
    match = re.search(r"^(#+) " + re.escape(heading) + r".*\n", text, re.M)
    if not match:
        sys.exit(f"make-manpages: no section '{heading}'")
    level = len(match.group(1))
    rest = text[match.end():]
    end = re.search(r"^#{1,%d} " % level, rest, re.M)
    return rest[: end.start()] if end else rest


def blocks(body):
    """The section's paragraphs, code blocks and tables, in order, as (kind, text)."""
    result, lines, i = [], body.split("\n"), 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            result.append(("code", "\n".join(lines[i + 1 : j])))
            i = j + 1
        elif line.startswith("|"):
            j = i
            while j < len(lines) and lines[j].startswith("|"):
                j += 1
            result.append(("table", lines[i:j]))
            i = j
        elif line.strip():
            j = i
            while j < len(lines) and lines[j].strip() and not lines[j].startswith(("```", "|", "#")):
                j += 1
            result.append(("text", " ".join(l.strip() for l in lines[i:j])))
            i = max(j, i + 1)
        else:
            i += 1
    return result


def roff_text(text):
    """Markdown inline text as roff: code spans in bold, links as their text, roff's own
    characters escaped."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        code = part.startswith("`") and part.endswith("`") and len(part) > 1
        if code:
            part = part[1:-1]
        part = part.replace("\\|", "|").replace("\\", "\\e").replace("-", "\\-")
        out.append("\\fB" + part + "\\fR" if code else part)
    line = "".join(out)
    return "\\&" + line if line.startswith((".", "'")) else line


def roff_code(text):
    lines = []
    for line in text.split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        lines.append("\\&" + line if line.startswith((".", "'")) else line)
    return ".PP\n.nf\n.RS 2\n" + "\n".join(lines) + "\n.RE\n.fi\n"


def roff_table(rows):
    """An option table, `| option | meaning |`, as a list of tagged paragraphs."""
    out = []
    for row in rows[2:]:
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", row.strip().strip("|"))]
        if len(cells) >= 2:
            out.append(".TP\n" + roff_text(cells[0]) + "\n" + roff_text(" ".join(cells[1:])) + "\n")
    return "".join(out)


def first(kind, body):
    for k, value in blocks(body):
        if k == kind:
            return value
    sys.exit(f"make-manpages: no {kind} in a section")


def paragraphs(body, until=None):
    out = []
    for kind, value in blocks(body):
        if until and kind == "text" and value.startswith(until):
            break
        if kind == "text":
            out.append(".PP\n" + roff_text(value) + "\n")
        elif kind == "code":
            out.append(roff_code(value))
    return "".join(out)


def front_end_usage():
    """The usage lines of `varnel-host --help`: from its start to the first blank line, without
    "usage: " and the indent that lines them up under it."""
    lines = HELP.split("\n\n", 1)[0].split("\n")
    if not lines or not lines[0].startswith("usage: "):
        sys.exit("make-manpages: no usage lines in varnel-host --help")
    return "\n".join(l[len("usage: "):] if l.startswith("usage: ") else l[len("usage: "):] for l in lines)


simulator = section(SIMULATOR, "The host simulator")
check = section(CHECKS, "The conformance check")
engines = section(SIMULATOR, "Two engines")
check_tool = section(TOOLS_README, "`varnel-check`")
see_also = (".SH SEE ALSO\nThe SDK's README: \\fI/usr/share/doc/varnel\\-sdk/README.md\\fR.\n"
            "varnel\\-host(1), varnel\\-check(1), varnel\\-cpu\\-check(1), varnel\\-module(1), varnel\\-console\\-host(1)\n")

PAGES = {
    "varnel-host": (
        "run, check and start loader plug-ins for the Varnel host",
        roff_code(front_end_usage()),
        paragraphs(simulator, until="`--json FILE` belongs")
        .split(".TP", 1)[0]
        + ".SH OPTIONS\n" + roff_table(first("table", simulator))
        + ".SH CONFORMANCE CHECK OPTIONS\n.PP\nWith \\fB\\-\\-check\\fR:\n" + roff_table(first("table", check)),
    ),
    "varnel-check": (
        "the conformance check of a loader plug-in, behind varnel-host --check",
        roff_code(first("code", check_tool)),
        paragraphs(check_tool, until="`--json FILE` writes")
        + ".SH OPTIONS\n.PP\nAs for \\fBvarnel\\-host \\-\\-check\\fR:\n" + roff_table(first("table", check)),
    ),
    "varnel-cpu-check": (
        "check that a PE file's code runs on the console's Pentium III",
        roff_code("varnel-cpu-check FILE..."),
        paragraphs(section(TOOLS_README, "`varnel-cpu-check")),
    ),
    "varnel-module": (
        "a PE module's tables, and the check as the Windows loader would make it",
        roff_code(first("code", section(TOOLS_README, "`varnel-module`"))),
        paragraphs(section(TOOLS_README, "`varnel-module`")),
    ),
    "varnel-console-host": (
        "run a loader plug-in on an emulated console, behind varnel-host --console",
        roff_code("varnel-console-host [--name NAME] [--frames N] [--timeout SECONDS] [--memory-limit BYTES]\n"
                  "                    [--quiet] PLUGIN.dll"),
        ".PP\n" + roff_text(first("text", engines)) + "\n"
        + ".SH OPTIONS\n" + roff_table(first("table", simulator)),
    ),
}

for name, (summary, synopsis, body) in PAGES.items():
    title, escaped = name.upper().replace("-", "\\-"), name.replace("-", "\\-")
    page = (f'.TH {title} 1 "" "Varnel SDK {version}" "Varnel SDK"\n'
            f".SH NAME\n{escaped} \\- {roff_text(summary)}\n"
            f".SH SYNOPSIS\n{synopsis}"
            f".SH DESCRIPTION\n{body}"
            f"{see_also}")
    with open(f"{output_dir}/{name}.1", "w", encoding="utf-8") as f:
        f.write(page)
