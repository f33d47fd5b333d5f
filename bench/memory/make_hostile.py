#!/usr/bin/env python3
"""Writes the archives of the memory benchmark.

  make_hostile.py bomb PATH   a catalogue bomb: 1,000,000 records of zeros,
                              587 kB on disk, 604 MB of records once inflated
  make_hostile.py large PATH  one entry of 1 GiB of zeros (about 1 MB on disk)
"""
import hashlib
import struct
import sys
import zlib

MAGIC, VERSION, RECORD = 0x5A504B6D, 0x05071700, 604


def write(path, records, streams):
    packer = zlib.compressobj(9)
    parts, count = [], 0
    for record in records:
        parts.append(packer.compress(record))
        count += 1
    parts.append(packer.flush())
    catalog = b"".join(parts)
    key = 0x5A
    header = struct.pack(">7I", MAGIC, VERSION, count, len(catalog), count * RECORD,
                         sum(catalog) & 0xFFFFFFFF, key)
    with open(path, "wb") as f:
        f.write(header)
        f.write(bytes(b ^ key for b in catalog))
        for s in streams:
            f.write(s)


def record(name, size, stream):
    r = name.ljust(260, b"\0") + b"./".ljust(260, b"\0")
    r += struct.pack(">3I", 0, size, len(stream)) + hashlib.md5(stream).digest()
    r += b"\0" * 40 + struct.pack(">IIBBHI", 0, 0, 0, 0, 0o644, 0)
    return r


def main():
    which, path = sys.argv[1], sys.argv[2]
    if which == "bomb":
        write(path, (b"\0" * RECORD for _ in range(1000000)), [])
    else:
        packer, zeros = zlib.compressobj(9), b"\0" * (1 << 20)
        stream = b"".join([packer.compress(zeros) for _ in range(1024)] + [packer.flush()])
        write(path, [record(b"large.bin", 1 << 30, stream)], [stream])


main()
