"""Validates JSON documents against a JSON Schema with Debian's python3-jsonschema:
validate-json.py SCHEMA FILE...; each error names the file and the place in it."""
import json
import sys

import jsonschema

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
errors = 0
for path in sys.argv[2:]:
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    for error in validator.iter_errors(document):
        print(f"{path}: {'/'.join(str(p) for p in error.absolute_path) or '(root)'}: {error.message}")
        errors += 1
if errors:
    sys.exit(1)
print(f"{len(sys.argv) - 2} document(s) valid against {sys.argv[1]}")
