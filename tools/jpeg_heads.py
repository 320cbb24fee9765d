#!/usr/bin/env python3
"""Copies the heads of the JPEG files found in folders into one seed folder.

    tools/jpeg_heads.py DEST FOLDER...

A head is everything up to the end of the start-of-scan header plus a little
image data, at most 1 MiB: what the metadata fuzz targets read (they skip
larger inputs), so a folder of full-size camera photos makes useful seeds.
Files that do not start with a JPEG start-of-image marker are passed over.
"""
import hashlib
import os
import sys

MAX_HEAD = 1 << 20
IMAGE_DATA_KEPT = 4096


def head_length(data):
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            return pos
        while pos < len(data) and data[pos] == 0xFF:
            pos += 1
        if pos >= len(data):
            break
        code = data[pos]
        pos += 1
        if code == 0xD9:
            return pos
        if code in (0x00, 0x01) or 0xD0 <= code <= 0xD7:
            continue
        if pos + 2 > len(data):
            break
        end = pos + ((data[pos] << 8) | data[pos + 1])
        if code == 0xDA:
            return end + IMAGE_DATA_KEPT
        pos = end
    return len(data)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    dest = sys.argv[1]
    os.makedirs(dest, exist_ok=True)
    count = 0
    for folder in sys.argv[2:]:
        for base, _, names in os.walk(folder):
            for name in sorted(names):
                with open(os.path.join(base, name), "rb") as f:
                    data = f.read(MAX_HEAD + IMAGE_DATA_KEPT)
                if data[:2] != b"\xff\xd8":
                    continue
                head = data[: min(head_length(data), MAX_HEAD)]
                digest = hashlib.sha1(head).hexdigest()
                with open(os.path.join(dest, digest), "wb") as f:
                    f.write(head)
                count += 1
    print(f"{count} photo heads from {' '.join(sys.argv[2:])}")


if __name__ == "__main__":
    main()
