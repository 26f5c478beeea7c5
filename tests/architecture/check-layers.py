#!/usr/bin/env python3
"""Holds the tree to the layers of docs/architecture.md.

The page's table under "## The layers" names each layer's folder and the folders it may use, from
the bottom of the stack up. This reads that table and checks, for every folder in it:

- each name in "may use" is a folder of a row above it (so no folder uses one beside or above it);
- each quoted #include of its C and C++ files resolves to a header of its own folder or of a folder
  it may use (a header found in another folder of the table only is a violation);
- each target its CMakeLists.txt links is defined by its own folder or by a folder it may use;
- each outside library or system it reaches (by a header such as <windows.h> or <unicorn/...>,
  or by find_package or pkg_check_modules) is one that its column "needs", or that of a folder
  it may use, names (so that, say, the host model builds with neither Windows nor Unicorn);

- its code opens only the namespace its column "namespace" names (under varnel), which no other
  row names;

- each header of a folder of tools/ is guarded by VARNEL_<FOLDER>_<FILE>_H, named after where it
  lives, so that a header moved to another layer is renamed with it;

and that every folder of tools/ with a CMakeLists.txt has a row. Usage: check-layers.py ROOT.
Exit status 0 when the tree keeps the table, 1 with one line per violation otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".inc")

# Each layer's namespace, from the table's column "namespace" (None where it names none).
namespaces = {}

# What a folder can reach outside the project, by the headers that reach it and the names its
# CMakeLists.txt finds it by; the layer table's column "needs" uses these names.
NEEDS = {
    "Windows": (r"<(windows|win[a-z0-9_]*|psapi|tlhelp32|ntstatus|excpt|processthreadsapi)\.h>", None),
    "POSIX": (r"<(unistd|poll|fcntl|dirent|pthread|spawn|sys/[a-z_]+)\.h>", None),
    "Unicorn": (r"<unicorn/", r"pkg_check_modules\([^)]*\bunicorn\b"),
    "LLVM": (r"<llvm/", r"find_package\(\s*LLVM\b"),
    "Zydis": (r"<Zydis/", r"find_package\(\s*zydis\b"),
    "libcurl": (r"<curl/", r"find_package\(\s*CURL\b"),
    "nlohmann-json": (r"<nlohmann/", r"find_package\(\s*nlohmann_json\b"),
    "CLI11": (r"<CLI/", r"find_package\(\s*CLI11\b"),
}


def read_table(root):
    """The layer rows in page order: (folder, [folders it may use], [what it needs outside])."""
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as page:
        text = page.read()
    start = text.find("\n## The layers")
    if start < 0:
        raise SystemExit("docs/architecture.md has no section \"## The layers\"")
    end = text.find("\n## ", start + 1)
    lines = text[start:end if end >= 0 else len(text)].splitlines()
    header = None
    rows = []
    namespaces.clear()
    for line in lines:
        if not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
            continue
        if set("".join(cells)) <= set("-: "):
            continue
        row = dict(zip(header, cells))
        folder = re.findall(r"`([^`]+)`", row.get("folder", ""))
        if len(folder) != 1:
            raise SystemExit("a layer row without exactly one folder: " + line)
        uses = re.findall(r"`([^`]+)`", row.get("may use", ""))
        needs = [need.strip() for need in row.get("needs", "").split(",")]
        needs = [need for need in needs if need and need != "—"]
        for need in needs:
            if need not in NEEDS:
                raise SystemExit(f"a layer row needs {need}, which is none of {', '.join(NEEDS)}")
        namespace = re.findall(r"`([^`]+)`", row.get("namespace", ""))
        namespaces[folder[0].rstrip("/")] = namespace[0] if namespace else None
        rows.append((folder[0].rstrip("/"), [use.rstrip("/") for use in uses], needs))
    if header is None or "folder" not in header or "may use" not in header:
        raise SystemExit("the layer table needs the columns \"folder\" and \"may use\"")
    return rows


def guard_of(folder, header):
    """The include guard a header of a folder of tools/ carries: VARNEL_<FOLDER>_<FILE>_H."""
    name = os.path.splitext(os.path.basename(header))[0]
    snake = re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name).upper()
    return "VARNEL_" + folder.split("/", 1)[1].upper().replace("-", "_") + "_" + snake + "_H"


def sources(folder_path):
    for directory, _, names in os.walk(folder_path):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def headers_by_name(root, folders):
    """For each header name, the folders of the table that hold one of that name."""
    holders = {}
    for folder in folders:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for source in sources(path):
            holders.setdefault(os.path.basename(source), set()).add(folder)
    return holders


def targets_by_folder(root, folders):
    defined = {}
    for folder in folders:
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as file:
            text = file.read()
        for name in re.findall(r"add_(?:library|executable)\(\s*([A-Za-z0-9_.:-]+)", text):
            defined[name] = folder
    return defined


def linked_targets(cmake_text):
    names = []
    for body in re.findall(r"target_link_libraries\(([^)]*)\)", cmake_text):
        words = re.sub(r"#[^\n]*", "", body).split()
        names.extend(word for word in words[1:] if word not in ("PUBLIC", "PRIVATE", "INTERFACE"))
    return names


def check(root):
    rows = read_table(root)
    folders = [folder for folder, _, _ in rows]
    problems = []
    order = {folder: index for index, folder in enumerate(folders)}
    needs_of = {folder: set(needs) for folder, _, needs in rows}
    allowed = {}
    reachable = {}
    for folder, uses, needs in rows:
        allowed[folder] = set(uses)
        reachable[folder] = set(needs).union(*(needs_of.get(use, set()) for use in uses))
        for use in uses:
            if use not in order:
                problems.append(f"{folder}: may use {use}, which is no layer of the table")
            elif order[use] >= order[folder]:
                problems.append(f"{folder}: may use {use}, which stands beside or above it")

    tools = os.path.join(root, "tools")
    for name in sorted(os.listdir(tools)) if os.path.isdir(tools) else []:
        folder = "tools/" + name
        if os.path.isfile(os.path.join(root, folder, "CMakeLists.txt")) and folder not in order:
            problems.append(f"{folder}: a folder with a CMakeLists.txt that the layer table leaves out")

    owners_of_namespace = {}
    for folder, namespace in namespaces.items():
        if namespace is not None:
            if namespace in owners_of_namespace:
                problems.append(f"{folder}: the namespace {namespace} is {owners_of_namespace[namespace]}'s too")
            owners_of_namespace[namespace] = folder

    holders = headers_by_name(root, folders)
    defined = targets_by_folder(root, folders)
    for folder in folders:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for source in sources(path):
            with open(source, encoding="utf-8", errors="replace") as file:
                text = file.read()
            relative = os.path.relpath(source, root)
            if folder.startswith("tools/") and source.endswith(".h"):
                guard = guard_of(folder, source)
                if not re.search(r"^#ifndef " + guard + r"\n#define " + guard + r"\n", text, re.MULTILINE):
                    problems.append(f"{relative}: its include guard is not {guard}")
            if namespaces.get(folder) is not None:
                for opened in sorted(set(re.findall(r"^namespace (varnel[A-Za-z0-9_:]*)", text, re.MULTILINE))):
                    if opened != namespaces[folder]:
                        problems.append(f"{relative}: opens namespace {opened}, not {folder}'s {namespaces[folder]}")
            for need, (header_pattern, _) in NEEDS.items():
                if need not in reachable[folder] and re.search(r"^\s*#\s*include\s*" + header_pattern, text, re.MULTILINE):
                    problems.append(f"{relative}: reaches {need}, which {folder} does not need")
            for header in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.MULTILINE):
                owners = holders.get(os.path.basename(header), set())
                if not owners or folder in owners or owners & allowed[folder]:
                    continue
                problems.append(f"{relative}: includes {header} of {', '.join(sorted(owners))}, "
                                f"which {folder} may not use")
        cmake = os.path.join(path, "CMakeLists.txt")
        if os.path.isfile(cmake):
            with open(cmake, encoding="utf-8") as file:
                cmake_text = file.read()
            for need, (_, cmake_pattern) in NEEDS.items():
                if cmake_pattern and need not in reachable[folder] and re.search(cmake_pattern, cmake_text):
                    problems.append(f"{folder}/CMakeLists.txt: finds {need}, which {folder} does not need")
            for target in linked_targets(cmake_text):
                owner = defined.get(target)
                if owner is not None and owner != folder and owner not in allowed[folder]:
                    problems.append(f"{folder}/CMakeLists.txt: links {target} of {owner}, "
                                    f"which {folder} may not use")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: check-layers.py ROOT", file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
