#!/usr/bin/env bash
# Makes sure the Debian packages that a make target needs are installed.
#
# Usage: tools/ensure-packages.sh PACKAGE...   (a package may name its architecture: wine32:i386)
#
# As root, installs whatever is missing with apt-get, enabling the i386 architecture first when a
# package needs it. Otherwise prints the one command that installs the missing packages and fails.
set -euo pipefail

missing=()
for package in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

steps=()
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    steps+=("dpkg --add-architecture i386")
fi
steps+=("apt-get update" "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}")

if [ "$(id -u)" -ne 0 ]; then
    joined=$(printf ' && %s' "${steps[@]}")
    echo "Missing packages: ${missing[*]}. Install them with:" >&2
    echo "sudo sh -c '${joined# && }'" >&2
    exit 1
fi

echo "Installing missing packages: ${missing[*]}"
for step in "${steps[@]}"; do
    sh -c "$step"
done
