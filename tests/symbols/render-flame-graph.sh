#!/usr/bin/env bash
# Writes the flame graph of a plug-in's run (--profile-svg), validates it as XML, checks that each
# rectangle of the graph has its title and that the hot function is one of them, and renders it in
# headless Chromium: the screenshot must show the graph (many pixels off the background, several
# colours), not a blank page. Exits 77 (skipped) only when no Chromium is installed.
# Usage: render-flame-graph.sh FUNCTION CONSOLE_HOST ARGUMENTS... PLUGIN.dll
function_name=$1
shift
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
    echo "skipped: no chromium to render the flame graph with (the Makefile's test packages install it)"
    exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
if ! "$@" --profile-svg "$work/graph.svg" >"$work/out" 2>&1; then
    echo "the run failed:"
    cat "$work/out"
    exit 1
fi
xmllint --noout "$work/graph.svg" || exit 1
rectangles=$(grep -c '<g><title>' "$work/graph.svg")
titled=$(grep -c '<g><title>[^<]*</title><rect ' "$work/graph.svg")
if [ "$rectangles" -lt 3 ] || [ "$rectangles" -ne "$titled" ] ||
    ! grep -q "<title>$function_name ([0-9]* instructions" "$work/graph.svg"; then
    echo "the graph lacks its rectangles or their titles, or has none for $function_name:"
    cat "$work/graph.svg"
    exit 1
fi
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium refuses to run as root with its sandbox
mkdir "$work/profile"
timeout 120 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$work/profile" \
    --window-size=1200,400 --screenshot="$work/shot.png" "file://$work/graph.svg" >"$work/browser.log" 2>&1
if [ ! -s "$work/shot.png" ]; then
    echo "chromium wrote no screenshot:"
    cat "$work/browser.log"
    exit 1
fi
python3 - "$work/shot.png" <<'PYTHON'
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
at, chunks, header = 8, [], None
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        chunks.append(body)
    at += 12 + length
width, height, depth, colour = header[:4]
assert depth == 8 and colour in (2, 6), "unexpected PNG format"
channels = 3 if colour == 2 else 4
raw = zlib.decompress(b"".join(chunks))
stride = width * channels
rows, previous, at = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        left = line[i - channels] if i >= channels else 0
        up, corner = previous[i], previous[i - channels] if i >= channels else 0
        if kind == 1: line[i] = (line[i] + left) & 255
        elif kind == 2: line[i] = (line[i] + up) & 255
        elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
    rows.append(bytes(line))
    previous = line
pixels = [row[i:i + 3] for row in rows for i in range(0, stride, channels)]
background = max(set(pixels), key=pixels.count)
coloured = sum(1 for p in pixels if p != background)
colours = len(set(pixels))
if coloured < width * 10 or colours < 4:
    sys.exit("the screenshot is blank: %d pixels off the background, %d colours" % (coloured, colours))
PYTHON
