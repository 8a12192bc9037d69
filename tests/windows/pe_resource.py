#!/usr/bin/env python3
"""Prints one resource of a Windows executable (PE32+), as Windows finds it:
the resource directory's type, then its id, then its first language.

    tests/windows/pe_resource.py EXE TYPE ID     (RT_MANIFEST is type 24)

Exit code 1 when the executable has no such resource.
"""
import struct
import sys


def resource(data, type_id, name_id):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    if rsrc_rva == 0:
        return None

    def offset(rva):
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, base + directory + 16 + 8 * i)

    def find(directory, wanted):
        for name, target in entries(directory):
            if wanted is None or (not name & 0x80000000 and name == wanted):
                return target
        return None

    level = 0
    for wanted in (type_id, name_id, None):
        target = find(level, wanted)
        if target is None:
            return None
        level = target & 0x7FFFFFFF
        if not target & 0x80000000:
            break
    rva, size = struct.unpack_from("<II", data, base + level)
    start = offset(rva)
    return data[start:start + size]


def main():
    exe, type_id, name_id = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(exe, "rb") as f:
        found = resource(f.read(), type_id, name_id)
    if found is None:
        sys.exit(f"{exe}: no resource {name_id} of type {type_id}")
    sys.stdout.buffer.write(found)


if __name__ == "__main__":
    main()
