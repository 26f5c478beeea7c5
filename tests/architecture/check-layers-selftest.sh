#!/bin/bash
# The layer check on a small tree of its own: a lower folder that includes a header of a higher
# one and links its target, or reaches Windows and finds Unicorn that its row does not name, a
# row that may use one beside it, a folder of tools/ the table leaves out, code in another
# layer's namespace, two layers of one namespace and a header guarded by another folder's name
# must each be named; the same tree kept to its table must pass.
set -u
check=$(dirname "$0")/check-layers.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/tools/low" "$work/tools/high" "$work/tools/side" "$work/tools/stray"
cat >"$work/docs/architecture.md" <<'PAGE'
# Architecture

## The layers

| layer | folder | namespace | may use | needs |
| --- | --- | --- | --- | --- |
| low | `tools/low/` | `varnel::low` | — | — |
| high | `tools/high/` | `varnel::high` | `tools/low/` | — |
| side | `tools/side/` | `varnel::side` | `tools/low/` | — |

## Elsewhere
PAGE
echo 'add_library(Low STATIC Low.cpp)' >"$work/tools/low/CMakeLists.txt"
echo '#include "Low.h"' >"$work/tools/low/Low.cpp"
printf '#ifndef VARNEL_LOW_LOW_H\n#define VARNEL_LOW_LOW_H\n#endif\n' >"$work/tools/low/Low.h"
printf 'add_library(High STATIC High.cpp)\ntarget_link_libraries(High PUBLIC Low)\n' >"$work/tools/high/CMakeLists.txt"
printf '#include "High.h"\n#include "Low.h"\n#include <vector>\n#include "Generated.h"\nnamespace varnel::high {\n}\n' >"$work/tools/high/High.cpp"
printf '#ifndef VARNEL_HIGH_HIGH_H\n#define VARNEL_HIGH_HIGH_H\n#endif\n' >"$work/tools/high/High.h"
echo 'add_library(Side STATIC Side.cpp)' >"$work/tools/side/CMakeLists.txt"
echo '#include "Low.h"' >"$work/tools/side/Side.cpp"

failed=0
expect() {  # expect STATUS TEXT...: the check's status and lines on the tree as it stands
    local status=$1
    shift
    local out
    out=$(python3 "$check" "$work")
    local got=$?
    if [ "$got" != "$status" ]; then
        echo "FAIL: status $got, expected $status; output:"
        echo "$out"
        failed=1
    fi
    for text in "$@"; do
        if ! grep -qF -- "$text" <<<"$out"; then
            echo "FAIL: no line with: $text; output:"
            echo "$out"
            failed=1
        fi
    done
}

expect 0
echo '#include "High.h"' >>"$work/tools/low/Low.cpp"
echo 'target_link_libraries(Low PRIVATE High)' >>"$work/tools/low/CMakeLists.txt"
echo '#include <windows.h>' >>"$work/tools/low/Low.h"
printf 'namespace varnel::high {\n}\n' >>"$work/tools/low/Low.cpp"
sed -i 's/`varnel::side`/`varnel::high`/' "$work/docs/architecture.md"
echo 'pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)' >>"$work/tools/low/CMakeLists.txt"
echo '#include "Side.h"' >>"$work/tools/high/High.cpp"
printf '#ifndef VARNEL_LOW_SIDE_H\n#define VARNEL_LOW_SIDE_H\n#endif\n' >"$work/tools/side/Side.h"
echo 'add_library(Stray STATIC Stray.cpp)' >"$work/tools/stray/CMakeLists.txt"
sed -i 's/ | `tools\/low\/` | — |$/ | `tools\/high\/` | — |/; /^| high /s/`tools\/high\/` | — |$/`tools\/low\/` | — |/' "$work/docs/architecture.md"
expect 1 "tools/low/Low.cpp: includes High.h of tools/high, which tools/low may not use" \
    "tools/low/CMakeLists.txt: links High of tools/high, which tools/low may not use" \
    "tools/high/High.cpp: includes Side.h of tools/side, which tools/high may not use" \
    "tools/stray: a folder with a CMakeLists.txt that the layer table leaves out" \
    "tools/low/Low.h: reaches Windows, which tools/low does not need" \
    "tools/low/CMakeLists.txt: finds Unicorn, which tools/low does not need" \
    "tools/low/Low.cpp: opens namespace varnel::high, not tools/low's varnel::low" \
    "tools/side: the namespace varnel::high is tools/high's too" \
    "tools/side/Side.h: its include guard is not VARNEL_SIDE_SIDE_H"
sed -i '/^| high /s/`tools\/low\/` | — |$/`tools\/side\/` | — |/' "$work/docs/architecture.md"
expect 1 "tools/high: may use tools/side, which stands beside or above it"
exit $failed
