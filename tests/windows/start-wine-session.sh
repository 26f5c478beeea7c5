#!/usr/bin/env bash
# Starts the Wine session that the Windows tests share: the project's prefix, a wineserver that
# stays until `tools/wine-run.sh --stop`, and Wine's service processes. They start here, with
# their output going nowhere, because ctest waits for a test's output pipes to close: services
# started by a test would hold that test's pipes until the session ends. Run again while the
# session lives, it returns at once.
#
# Usage: tests/windows/start-wine-session.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/wine-run.sh" --prepare
# The same prefix as tools/wine-run.sh; a second wineserver on it declines to start, which is fine.
WINEPREFIX=${VARNEL_WINEPREFIX:-$root/build/wine-prefix} wineserver -p </dev/null >/dev/null 2>&1 || true
"$root/tools/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
