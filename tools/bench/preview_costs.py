#!/usr/bin/env python3
"""A live preview at rest beside the reader at rest: the costs of
`quillmar --watch SRC` waiting on the main menu, as host_costs.py measures
the reader's (its Session and measure, on its one display), where SRC is the
sample issue's sources (qmpack extract) with a .git folder of 12,000 files
beside them, as an editor's repository has. One line of JSON:
host_preview, the same fields as host_costs.py's host_menu.

    tools/bench/preview_costs.py [--build BUILD] [--seconds S] [--display :N]
"""
import argparse
import json
import os
import shutil
import subprocess
import tempfile

import host_costs as hc

GIT_FILES = 12000


def preview_sources(build, folder):
    """The sample issue's sources in folder/src, a .git folder of GIT_FILES
    files beside them."""
    src = os.path.join(folder, "src")
    subprocess.run([os.path.join(build, "qmpack"), "extract", os.path.join(build, "issue"), src], check=True,
                   stdout=subprocess.DEVNULL)
    for i in range(GIT_FILES):
        objects = os.path.join(src, ".git", "objects", f"{i % 256:02x}")
        os.makedirs(objects, exist_ok=True)
        with open(os.path.join(objects, f"{i:038x}"), "w") as f:
            f.write(str(i))
    return src


def preview_costs(build, seconds):
    folder = tempfile.mkdtemp(prefix="quillmar-preview-")
    try:
        src = preview_sources(build, folder)
        # The preview's private folders beside its sources, gone with them.
        session = hc.Session(build, extra_env={"XDG_RUNTIME_DIR": folder}, args=("--watch", src))
        return hc.measure(build, "menu", seconds, session=session, name="host_preview")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--seconds", type=float, default=30)
    hc.add_display_argument(ap)
    args = ap.parse_args()
    hc.take_display(args, "preview_costs")
    try:
        result = preview_costs(args.build, args.seconds)
    except (RuntimeError, ValueError, OSError, subprocess.SubprocessError) as e:
        result = {"name": "host_preview", "error": str(e)}
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
