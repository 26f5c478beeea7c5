"""Prints the commands of a CI job the documentation shows, one a line, as the job runs them:
ci-job-commands.py docs/ci.md github|gitlab. For GitHub Actions each step's `run:`, for GitLab CI
the `variables:` (as `export NAME=VALUE`) and then each line of `script:`."""
import re
import sys

page, kind = sys.argv[1], sys.argv[2]
marker = {"github": "# .github/workflows/", "gitlab": "# .gitlab-ci.yml"}[kind]
with open(page, encoding="utf-8") as f:
    blocks = re.findall(r"^```yaml\n(.*?)^```", f.read(), re.M | re.S)
job = [b for b in blocks if b.startswith(marker)]
if len(job) != 1:
    sys.exit(f"ci-job-commands: {page} has {len(job)} {kind} jobs, not 1")
lines = job[0].split("\n")
if kind == "github":
    for line in lines:
        match = re.match(r"^\s*- run: (.*)$", line)
        if match:
            print(match.group(1))
else:
    section = None
    for line in lines:
        heading = re.match(r"^  (\w+):\s*$", line)
        if heading:
            section = heading.group(1)
            continue
        if section == "variables":
            match = re.match(r'^    (\w+): "(.*)"$', line)
            if match:
                print(f'export {match.group(1)}="{match.group(2)}"')
        elif section == "script":
            match = re.match(r"^    - (.*)$", line)
            if match:
                print(match.group(1))
