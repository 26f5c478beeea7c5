#!/usr/bin/env python3
"""Writes VarnelHostOperations.h, the X-macro list of the host's operations, from the interfaces'
own declarations: the test hosts are made from it, so that an operation declared in an interface
reaches them without being written out again.

Usage: host-operations.py OUTPUT HEADER...   (each header declares one host interface)

Each interface's operations are listed in the order of its table of virtual operations, as
    X(interface, return type, name, (parameter types), (, parameters))
where the last column is the parameters with their names and a comma before each, to follow an
object pointer in a C declaration. A declaration this does not understand (an operation that is
not pure virtual or is const, a parameter without a name, a default argument) stops it with a
message rather than being left out of the list.
"""

import re
import sys

CLASS = re.compile(r"\bclass\s+(\w+)\s*\{(.*?)\n\};", re.S)
OPERATION = re.compile(r"\bvirtual\s+([^;]*?)\b(\w+)\s*\(([^()]*)\)\s*=\s*0\s*;", re.S)
PARAMETER = re.compile(r"^(.*?[\w*&])\s*\b(\w+)$")
# Words that end a type, so that "unsigned int" is not read as a type and a name.
TYPE_WORDS = {"bool", "char", "const", "double", "float", "int", "long", "short", "signed", "unsigned", "void"}


def Fail(header, message):
    sys.exit(f"{header}: {message}")


def Parameters(header, name, text):
    text = " ".join(text.split())
    if text in ("", "void"):
        return []
    parameters = []
    for parameter in text.split(","):
        parameter = parameter.strip()
        match = PARAMETER.match(parameter)
        if match is None or match.group(2) in TYPE_WORDS or "=" in parameter or "..." in parameter:
            Fail(header, f"{name}: parameter '{parameter}' is not a type and a name")
        parameters.append((match.group(1).strip(), match.group(2)))
    return parameters


def Interfaces(header):
    with open(header, encoding="utf-8") as file:
        text = re.sub(r"//[^\n]*", "", file.read())
    found = []
    for interface in CLASS.finditer(text):
        name, body = interface.group(1), interface.group(2)
        operations = []
        for operation in OPERATION.finditer(body):
            returns = " ".join(operation.group(1).split())
            operations.append((returns, operation.group(2), Parameters(header, operation.group(2), operation.group(3))))
        if len(operations) != body.count("virtual"):
            Fail(header, f"{name}: every operation of a host interface is pure virtual, declared as "
                         "'virtual TYPE NAME(TYPE NAME, ...) = 0;'")
        if not operations:
            Fail(header, f"{name}: declares no operation")
        found.append((name, operations))
    if len(found) != 1:
        Fail(header, f"declares {len(found)} classes, not the one interface")
    return found


def Row(interface, returns, name, parameters):
    types = ", ".join(kind for kind, _ in parameters)
    trailing = "".join(f", {kind} {argument}" for kind, argument in parameters)
    return f"    X({interface}, {returns}, {name}, ({types}), ({trailing}))"


def Main(arguments):
    if len(arguments) < 2:
        sys.exit("usage: host-operations.py OUTPUT HEADER...")
    output, headers = arguments[0], arguments[1:]
    interfaces = [interface for header in headers for interface in Interfaces(header)]
    lines = [
        "// Made by tests/host-operations/host-operations.py from the interfaces' declarations: do not edit.",
        "// Each interface's operations in the order of its table:",
        "//     X(interface, return type, name, (parameter types), (, parameters))",
        "#ifndef VARNEL_HOST_OPERATIONS_H",
        "#define VARNEL_HOST_OPERATIONS_H",
        "",
        "// The parameters of a row without their parentheses.",
        "#define VARNEL_HOST_UNPAREN(...) __VA_ARGS__",
        "",
        "// The host's interfaces: X(interface).",
        "#define VARNEL_HOST_INTERFACES(X) " + " ".join(f"X({name})" for name, _ in interfaces),
        "",
        "// The operations of one interface.",
        "#define VARNEL_HOST_OPERATIONS_OF(interface, X) VARNEL_HOST_OPERATIONS_##interface(X)",
    ]
    for name, operations in interfaces:
        rows = [Row(name, *operation) for operation in operations]
        lines += ["", f"#define VARNEL_HOST_OPERATIONS_{name}(X) \\", " \\\n".join(rows)]
    lines += ["", "// Every operation, interface by interface.",
              "#define VARNEL_HOST_OPERATIONS(X) " + " ".join(f"VARNEL_HOST_OPERATIONS_{name}(X)" for name, _ in interfaces)]
    lines += ["", "#endif  // VARNEL_HOST_OPERATIONS_H", ""]
    text = "\n".join(lines)
    try:
        with open(output, encoding="utf-8") as file:
            if file.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    Main(sys.argv[1:])
