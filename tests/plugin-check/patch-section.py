"""Writes a copy of a PE file with one field of one section header changed, for the sections
check's tests:  patch-section.py INPUT OUTPUT SECTION FIELD VALUE  (FIELD: raw-size, raw-offset)."""
import struct
import sys

FIELD_OFFSETS = {"raw-size": 16, "raw-offset": 20}  # within the 40-byte section header

source, target, section, field, value = sys.argv[1:6]
image = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
sections = struct.unpack_from("<H", image, pe + 6)[0]
optional_size = struct.unpack_from("<H", image, pe + 20)[0]
table = pe + 24 + optional_size
for index in range(sections):
    header = table + 40 * index
    if image[header:header + 8].rstrip(b"\0").decode() == section:
        struct.pack_into("<I", image, header + FIELD_OFFSETS[field], int(value, 0))
        break
else:
    sys.exit(f"no section {section} in {source}")
open(target, "wb").write(image)
