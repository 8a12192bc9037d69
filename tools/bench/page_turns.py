#!/usr/bin/env python3
"""A page turn in the host reader's window as the user pays for it: the
reader's and the X server's CPU time, and the reader's instructions.

The reader runs under Xvfb as in host_costs.py (its Session, on its one
display) on the first article of Coding; Right and Left are pressed in turn
through XTest, some tenths of a second apart so that the reader's clock
rests between them, and what the same time costs both processes idle is
taken off. A plain copy of the screen's 307,200 bytes is timed by
quillmar_bench right after, as the reference. One line of JSON each.

    tools/bench/page_turns.py [--build BUILD] [--turns N] [--display :N] [SCENARIO ...]

Scenarios: pageturn (the reader as it draws: into the window's surface
under Xvfb), pageturn-renderer (the same turns through SDL's software
renderer, a texture in the window's format: the other way to present where
SDL draws in software), pageturn-callgrind (the reader's instructions a
turn under callgrind; a third as many turns, slower apart).
"""
import argparse
import ctypes
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import host_costs as hc

# glibc's memcpy as vector code at every size: callgrind counts a `rep
# movsb` as one instruction a byte.
VECTOR_COPY = "glibc.cpu.x86_rep_movsb_threshold=1000000000"


def press(xtest, name):
    """A key pressed and released through XTest, by its keysym's name."""
    x11, xtst = xtest.x11, xtest.xtst
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    code = x11.XKeysymToKeycode(xtest.dpy, x11.XStringToKeysym(name.encode()))
    xtst.XTestFakeKeyEvent(xtest.dpy, code, 1, 0)
    xtst.XTestFakeKeyEvent(xtest.dpy, code, 0, 0)
    x11.XFlush(xtest.dpy)


def open_article(session, slower=1):
    """The first article of Coding (pages enough to turn both ways), the
    pointer still in the window, the reader's clock stopped for input;
    `slower`: how many times slower than alone the reader runs."""
    session.keys("0")
    session.wait_window(20 * slower)
    time.sleep(3 * slower)
    session.move(300, 250)
    session.click(300, 198)  # Coding
    time.sleep(1.5 * slower)
    session.click(300, 158)  # its first article
    time.sleep(1.5 * slower)


def copy_ns(build):
    """The reference: a plain copy of the screen's 307,200 bytes, timed now."""
    exe = os.path.join(build, "bench", "quillmar_bench")
    out = subprocess.run([exe, "--benchmark_filter=^BM_PlainScreenCopy$", "--benchmark_format=json",
                          "--benchmark_min_time=0.3"], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    b = json.loads(out)["benchmarks"][0]
    return b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]


# SDL's software renderer, which draws a texture into the window's surface,
# instead of the reader's own drawing into that surface: the other way to
# present where SDL would draw in software.
THROUGH_RENDERER = {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}


def page_turns(build, turns, idle_seconds=10, gap=0.3, name="pageturn", extra_env=None):
    """The CPU time a page turn costs the reader and the X server: `turns`
    presses of Right and Left in turn, `gap` seconds apart (the clock rests
    between them), less what the same time costs both idle."""
    session = hc.Session(build, extra_env=extra_env)
    xtest = None
    try:
        open_article(session)
        xtest = hc.XTest(session.display)
        reader, server = session.reader.pid, session.xvfb.pid
        r0, s0, t0 = hc.task_totals(reader)[0], hc.task_totals(server)[0], time.monotonic()
        time.sleep(idle_seconds)
        r1, s1, t1 = hc.task_totals(reader)[0], hc.task_totals(server)[0], time.monotonic()
        for i in range(turns):
            press(xtest, "Right" if i % 2 == 0 else "Left")
            time.sleep(gap)
        r2, s2, t2 = hc.task_totals(reader)[0], hc.task_totals(server)[0], time.monotonic()
        if not session.alive():
            raise RuntimeError("the reader ended early")
        idle_reader, idle_server = (r1 - r0) / (t1 - t0), (s1 - s0) / (t1 - t0)
        reader_ns = ((r2 - r1) - idle_reader * (t2 - t1)) / turns
        server_ns = ((s2 - s1) - idle_server * (t2 - t1)) / turns
        copy = copy_ns(build)
        return {"name": name, "turns": turns, "reader_ms": round(reader_ns / 1e6, 4),
                "server_ms": round(server_ns / 1e6, 4), "copy_us": round(copy / 1e3, 3),
                "reader_copies": round(reader_ns / copy, 1), "idle_reader_percent": round(idle_reader / 1e7, 4),
                "load": hc.load()}
    finally:
        if xtest:
            xtest.close()
        session.close()


def callgrind_total(out):
    """The instructions in a callgrind dump (its "totals:" or "summary:" line)."""
    with open(out) as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError("no total in the callgrind dump")


def page_turn_instructions(build, turns, gap=1.5):
    """Instructions of the reader for a page turn in the window, under
    callgrind (steady where CPU time is not): `turns` presses of Right and
    Left, less as long a stretch idle. glibc's copies are counted as its
    vector code (GLIBC_TUNABLES), not its `rep movsb`, which callgrind
    counts as one instruction a byte."""
    if not shutil.which("valgrind") or not shutil.which("callgrind_control"):
        raise RuntimeError("valgrind is not installed")
    out = tempfile.mkdtemp(prefix="quillmar-callgrind-")
    session = hc.Session(build, extra_env={"GLIBC_TUNABLES": VECTOR_COPY},
                      prefix=("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}/callgrind.out"))
    xtest = None
    try:
        open_article(session, slower=10)
        xtest = hc.XTest(session.display)
        pid = str(session.reader.pid)

        def control(option):
            subprocess.run(["callgrind_control", option, pid], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)

        def dumped():
            files = sorted(glob.glob(f"{out}/callgrind.out.*"), key=os.path.getmtime)
            if not files:
                raise RuntimeError("callgrind wrote no dump")
            total = callgrind_total(files[-1])
            for f in files:
                os.unlink(f)
            return total

        control("--zero")
        time.sleep(turns * gap)
        control("--dump")
        idle = dumped()
        control("--zero")
        for i in range(turns):
            press(xtest, "Right" if i % 2 == 0 else "Left")
            time.sleep(gap)
        control("--dump")
        busy = dumped()
        if not session.alive():
            raise RuntimeError("the reader ended early")
        return {"name": "pageturn_callgrind", "turns": turns, "instructions": round((busy - idle) / turns),
                "idle_instructions": idle, "load": hc.load()}
    finally:
        if xtest:
            xtest.close()
        session.close()
        shutil.rmtree(out, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--turns", type=int, default=60)
    hc.add_display_argument(ap)
    ap.add_argument("scenarios", nargs="*", default=["pageturn"])
    args = ap.parse_args()
    hc.take_display(args, "page_turns")
    for scenario in args.scenarios:
        try:
            if scenario == "pageturn":
                result = page_turns(args.build, args.turns)
            elif scenario == "pageturn-renderer":
                result = page_turns(args.build, args.turns, name="pageturn_renderer", extra_env=THROUGH_RENDERER)
            elif scenario == "pageturn-callgrind":
                result = page_turn_instructions(args.build, max(2, args.turns // 3))
            else:
                sys.exit(f"page_turns: no scenario {scenario}")
            print(json.dumps(result), flush=True)
        except (RuntimeError, ValueError, OSError, subprocess.SubprocessError) as e:
            print(json.dumps({"name": scenario.replace("-", "_"), "error": str(e)}), flush=True)


if __name__ == "__main__":
    main()
