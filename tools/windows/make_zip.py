#!/usr/bin/env python3
"""Zips a folder the same way every time: names sorted, one fixed time,
text files (.txt) with Windows line ends.

  make_zip.py OUT.zip PARENT FOLDER     (zips PARENT/FOLDER as FOLDER/...)
"""
import os
import sys
import zipfile


def main(out, parent, folder):
    paths = []
    for root, dirs, files in os.walk(os.path.join(parent, folder)):
        dirs.sort()
        for name in sorted(files):
            paths.append(os.path.join(root, name))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in paths:
            name = os.path.relpath(path, parent).replace(os.sep, "/")
            data = open(path, "rb").read()
            if name.endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


if __name__ == "__main__":
    main(*sys.argv[1:4])
