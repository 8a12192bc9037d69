#!/usr/bin/env python3
"""Folders depend one way only: checks every #include against the layer order.

The layer order below is the one place it is written. A file may include
files of its own layer and of the layers below it, never of a layer above
(an include that "climbs"). Besides:
- the program (program/content/ to program/shell/) includes of the PC only
  its headers (pc/*.h), never a backend, and no host header (an angle include with a dot or a slash, such as
  <SDL.h> or <sys/stat.h>; the C++ standard headers have neither);
- the backends sit side by side at the top, over what they share
  (backends/common/): none includes another;
- of the program, only the files in POSIX_FILES include a POSIX header, and
  only those in WINDOWS_FILES a Windows header: a port to another system is
  a matter of those files;
- tools/, tests/, bench/ and fuzz/ may include anything, and nothing in the
  layers includes them.
With --lines it checks instead that a file does one job: 400 lines at the
most (generated data aside), for the C++ of the program and its backends
(and the web backend's JavaScript), and for the C++, Python and shell of the
tools.

  tools/check_layers.py [SOURCE_DIR]           checks; exit 1 on a climb
  tools/check_layers.py --lines [SOURCE_DIR]   checks the files' lengths
  tools/check_layers.py --graph [SOURCE_DIR]   prints the folder graph
"""
import os
import re
import subprocess
import sys

# Bottom up, one top-level folder a layer: the PC the program sees (pc/),
# the program (program/, its folders in their own order), the backends
# (backends/: what they share, then each backend). Folders on one line are
# side by side.
LAYERS = [
    ["pc"],                # the PC's interface: one header per service, headers only
    ["program/content"],   # magazine data: strings, line records, the index; the program's stops
    ["program/graphics"],  # video surface, palette, text and fonts, picture
    ["program/input"],     # mouse, software pointer, input polling
    ["program/cache"],     # extended memory and the screen cache
    ["program/sound"],     # sound device setup and music control
    ["program/reader"],    # page renderer, pager, section menu builder
    ["program/shell"],     # start-up, main menu, shutdown
    ["backends/common"],   # the PC model every backend shares
    ["backends/sim", "backends/host", "backends/web"],  # the backends and their entry points
]
LOGIC = {row[0] for row in LAYERS if row[0].startswith("program/")}
OUTSIDE = {"tools", "tests", "bench", "fuzz"}

# The files of the program that call POSIX (the platform services that need
# the system: files and folders, the run's folder, the terminal and its
# waits, the host's folders, the live preview, the allocator that counts a
# song's load), and their Windows
# counterparts, each behind the same calls (backends/common/disk_system.h,
# backends/common/run_system.h, backends/host/host_internal.h,
# backends/common/load_count.h).
POSIX_FILES = {
    "backends/common/disk_files_posix.cpp",
    "backends/common/run_files_posix.cpp",
    "backends/common/load_allocator_posix.cpp",
    "backends/common/load_allocator_sanitizer.cpp",
    "backends/host/system_posix.cpp",
    "backends/host/terminal_posix.cpp",
    "backends/host/watch_build_posix.cpp",
    "backends/host/watch_posix.cpp",
    "backends/host/watch_posix.h",
    "backends/host/watch_sources_posix.cpp",
}
WINDOWS_FILES = {
    "backends/common/disk_files_win32.cpp",
    "backends/common/win32_text.h",
    "backends/common/run_files_win32.cpp",
    "backends/common/load_allocator_win32.cpp",
    "backends/common/run_files_win32.h",
    "backends/host/system_win32.cpp",
    "backends/host/terminal_win32.cpp",
    "backends/host/win32_console.h",
}
POSIX_HEADER = re.compile(r"^(unistd|fcntl|termios|poll|signal|time|dirent|pwd|grp|dlfcn|pthread|spawn|sched)\.h$|^sys/|^arpa/|^netinet/")
WINDOWS_HEADER = re.compile(r"^(windows|winbase|winuser|winver|bcrypt|shlobj|shellapi|io|direct|process)\.h$", re.I)
# A file that includes a Windows-only file of the program is a Windows file too.
WINDOWS_INCLUDES = {"backends/common/win32_text.h", "backends/host/win32_console.h"}

# The most lines a file holds, the kinds of file the rule holds in each
# folder, and the generated files that may hold more.
MAX_LINES = 400
CPP = (".cpp", ".h", ".hpp", ".cc")
LINE_RULE = {
    "program/": CPP,
    "backends/web/": CPP + (".js", ".mjs"),  # the page's and the workers' JavaScript too
    "backends/": CPP,
    "tools/": CPP + (".py", ".sh"),
}
GENERATED = {"program/graphics/fonts/font_data.cpp"}

RANK = {folder: rank for rank, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer folder of a repository path, None when it has none."""
    best = None
    for folder in RANK:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    # pc/ holds headers only, no subfolder.
    if best == "pc" and (path.count("/") > 1 or not path.endswith(".h")):
        return None
    return best


def sources(root, suffixes=CPP):
    """The source files of the tree (names ending in one of suffixes): git's
    files (tracked, and new ones not ignored) when it is a git checkout, else
    every file below root outside hidden and build folders."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        for path in listed.splitlines():
            if path.endswith(suffixes) and os.path.exists(os.path.join(root, path)):
                yield path
        return
    except (OSError, subprocess.CalledProcessError):
        pass
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not d.startswith((".", "build")) and d != "node_modules"]
        if rel == ".":
            continue
        for name in files:
            if name.endswith(suffixes):
                yield os.path.join(rel, name).replace(os.sep, "/")


def check_lines(root):
    problems = []
    every_kind = tuple(sorted({suffix for kinds in LINE_RULE.values() for suffix in kinds}))
    for path in sorted(sources(root, every_kind)):
        kinds = next((k for folder, k in LINE_RULE.items() if path.startswith(folder)), ())
        if not path.endswith(kinds) or path in GENERATED:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = sum(1 for _ in f)
        if lines > MAX_LINES:
            problems.append(f"{path}: {lines} lines; a file does one job in {MAX_LINES} lines at the most (split it)")
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    graph_only = "--graph" in argv
    args = [a for a in argv if a not in ("--graph", "--lines")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    if "--lines" in argv:
        return check_lines(root)
    problems = []
    edges = {}
    for path in sorted(sources(root)):
        top = path.split("/")[0]
        if top in OUTSIDE:
            continue
        layer = layer_of(path)
        if layer is None:
            problems.append(f"{path}: its folder is in no layer (add it to LAYERS in tools/check_layers.py)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                where = f"{path}:{number}: #include {kind}{name}{'>' if kind == '<' else kind}"
                if kind == "<":
                    if layer in LOGIC and ("." in name or "/" in name):
                        problems.append(f"{where}: the logic includes no host header")
                    # (The Windows C runtime has a <fcntl.h> of its own.)
                    elif POSIX_HEADER.search(name) and path not in POSIX_FILES | WINDOWS_FILES:
                        problems.append(f"{where}: POSIX only in the files of POSIX_FILES (tools/check_layers.py)")
                    elif WINDOWS_HEADER.search(name) and path not in WINDOWS_FILES:
                        problems.append(f"{where}: Windows only in the files of WINDOWS_FILES (tools/check_layers.py)")
                    continue
                if name in WINDOWS_INCLUDES and path not in WINDOWS_FILES:
                    problems.append(f"{where}: Windows only in the files of WINDOWS_FILES (tools/check_layers.py)")
                if "/" not in name:
                    target = layer  # beside the including file
                else:
                    if name.split("/")[0] in OUTSIDE:
                        problems.append(f"{where}: {name.split('/')[0]}/ is not part of the program")
                        continue
                    target = layer_of(name)
                    if target is None:
                        problems.append(f"{where}: the included file's folder is in no layer")
                        continue
                if target != layer:
                    edges.setdefault(layer, set()).add(target)
                if RANK[target] > RANK[layer] or (RANK[target] == RANK[layer] and target != layer):
                    problems.append(f"{where}: climbs from {layer}/ to {target}/")
                elif layer in LOGIC and target.startswith("backends/"):
                    problems.append(f"{where}: the program includes of the PC only its headers (pc/*.h)")
    if graph_only:
        for row in LAYERS:
            for folder in row:
                if folder in edges or any(folder in e for e in edges.values()):
                    below = sorted(edges.get(folder, ()), key=lambda t: (RANK[t], t))
                    print(f"{folder + '/':18} -> {', '.join(t + '/' for t in below) or '(nothing)'}")
        return 0
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order (tools/check_layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
