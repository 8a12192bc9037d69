#!/usr/bin/env python3
"""The host reader's running costs under a virtual display (Xvfb): CPU time,
wake-ups and memory while it waits on each screen, with and without music.

build/quillmar runs in a copy of the sample issue under its own Xvfb, its
keys through a FIFO, its sound through SDL's disk audio driver into
/dev/null; xdotool moves and clicks in its window. For each screen it
measures, over SECONDS, from /proc: the CPU time of all its threads
(schedstat, nanoseconds), their context switches (voluntary ones are the
wake-ups), the resident and the anonymous memory. One line of JSON each.

    tools/bench/host_costs.py [--build BUILD] [--seconds S] [--display :N] [SCENARIO ...]

Every session's Xvfb runs on the one display given by --display or
$QUILLMAR_BENCH_DISPLAY (:87 when neither says), and the run stops with an
error when another X server has that display (the lock and socket of a
server that is gone are removed first).

Scenarios: prompt (the sound-card prompt, text mode), menu, section, article
(no sound; each with -devnull: standard input on /dev/null as a desktop
gives it, the keys typed into the window), music (the main menu with SB16
playing), all (the default) for the costs; latency-menu (pointer moves over
the main menu) and latency-edge (pushes against an article's edges, each
turning a page) for the time from a host input event, sent through XTest, to the
present of the frame that shows it (the reader's --timing log); startup for
the time from exec to the sound prompt and from the prompt's answer to the
main menu faded in. Page turns: page_turns.py; a live preview: preview_costs.py.
"""
import ctypes
import random
import statistics
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_xvfb import DISPLAY_VARIABLE, start_xvfb

SCENARIOS = ["prompt", "menu", "section", "article", "music"]
EXTRA = ["latency-menu", "latency-edge", "startup"]
DEVNULL_SUFFIX = "-devnull"  # stdin on /dev/null, as a launcher or a desktop entry starts the reader
DEVNULL = [s + DEVNULL_SUFFIX for s in ("prompt", "menu", "section", "article")]
FRAME_NS = 1e9 / 60
# The display the sessions' Xvfb takes, one session after another: this one
# and no other, so that the benchmark never lands on a display that another
# program on the machine uses or is about to.
DISPLAY = os.environ.get(DISPLAY_VARIABLE, ":87")


def task_totals(pid, per_thread=None):
    cpu_ns = 0
    voluntary = involuntary = 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as f:
                ns = int(f.read().split()[0])
                cpu_ns += ns
            if per_thread is not None:
                with open(f"{task}/comm") as f:
                    per_thread[f"{f.read().strip()}:{os.path.basename(task)}"] = ns
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return cpu_ns, voluntary, involuntary


def memory(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem", "Threads"):
                out[key] = int(line.split()[1])
    return out


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Session:
    """Xvfb and the reader in a copy of the issue, keys through a FIFO."""

    def __init__(self, build, extra_env=None, args=(), timing=False, prefix=(), stdin=None):
        self.work = tempfile.mkdtemp(prefix="quillmar-costs-")
        self.xvfb = self.reader = None
        self.keys_fd = None
        shutil.copytree(os.path.join(build, "issue"), os.path.join(self.work, "issue"))
        self.display = DISPLAY
        try:
            self.xvfb = start_xvfb(self.display)
        except RuntimeError:
            shutil.rmtree(self.work, ignore_errors=True)
            raise
        fifo = os.path.join(self.work, "keys")
        os.mkfifo(fifo)
        env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE="/dev/null")
        env.update(extra_env or {})
        self.keys_fd = os.open(fifo, os.O_RDWR)  # read-write: never blocks, never sees an end
        self.out = open(os.path.join(self.work, "out.txt"), "wb")
        self.timing = os.path.join(self.work, "timing.txt") if timing else None
        if timing:
            args = ("--timing", self.timing, *args)
        self.exec_ns = time.monotonic_ns()
        self.reader = subprocess.Popen([*prefix, os.path.abspath(os.path.join(build, "quillmar")), *args],
                                       cwd=os.path.join(self.work, "issue"),
                                       stdin=open(fifo, "rb") if stdin is None else stdin,
                                       stdout=self.out, stderr=subprocess.STDOUT, env=env)
        self.window, self.typed = None, stdin is not None  # typed: the keys go to the window (XTest)

    def keys(self, text):
        if not self.typed:
            return os.write(self.keys_fd, text.encode())
        self.wait_window()
        self.xdotool("windowfocus", "--sync", self.window, "type", text)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=False,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()

    def wait_window(self, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            found = self.xdotool("search", "--name", "Quillmar")
            if found:
                self.window = found.splitlines()[0]
                return
            time.sleep(0.05)
        raise RuntimeError("no window")

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y))

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", str(button))

    def timing_log(self):
        self.changed = {}
        lines = []
        with open(self.timing) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[1].isdigit():
                    lines.append((parts[0], int(parts[1])))
                    if parts[0] == "present" and len(parts) == 3:
                        self.changed[int(parts[1])] = int(parts[2])
        return lines

    def wait_for_idle(self, after_ns, timeout=20):
        """Until the reader's clock has stopped for input after after_ns."""
        end = time.time() + timeout
        while time.time() < end:
            if any(w == "wait" and t > after_ns for w, t in self.timing_log()):
                return
            time.sleep(0.05)
        raise RuntimeError("the reader never went idle")

    def geometry(self):
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def alive(self):
        return self.reader.poll() is None

    def close(self):
        for p in (self.reader, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.keys_fd is not None:
            os.close(self.keys_fd)
        self.out.close()
        shutil.rmtree(self.work, ignore_errors=True)


def reach(session, scenario):
    """Drives the reader to the scenario's screen and lets it settle."""
    if scenario == "prompt":
        time.sleep(5)  # the window's cursor blinks for 3 s after the prompt is written
        return
    session.keys("5xxx" if scenario == "music" else "0")
    session.wait_window()
    time.sleep(3)  # the picture and the fade-in
    session.move(300, 250)
    if scenario == "section":
        session.click(300, 184)  # Interviews
    elif scenario == "article":
        session.click(300, 150)  # Introduction
    time.sleep(2)


def measure(build, scenario, seconds, session=None, name=None):
    scenario, devnull = scenario.removesuffix(DEVNULL_SUFFIX), scenario.endswith(DEVNULL_SUFFIX)
    session = session or Session(build, stdin=subprocess.DEVNULL if devnull else None)
    try:
        reach(session, scenario)
        if not session.alive():
            raise RuntimeError("the reader ended early")
        title = session.xdotool("getwindowname", session.window) if session.window else ""
        paged = scenario in ("section", "article")
        if scenario != "prompt" and (title.endswith("sound card") or paged != (" - page " in title)):
            raise RuntimeError(f"not on the {scenario} screen: the window says '{title}'")
        pid = session.reader.pid
        load_before = load()
        th0, th1 = {}, {}
        c0, v0, i0 = task_totals(pid, th0)
        t0 = time.monotonic()
        time.sleep(seconds)
        c1, v1, i1 = task_totals(pid, th1)
        t1 = time.monotonic()
        mem = memory(pid)
        if not session.alive():
            raise RuntimeError("the reader ended early")
        s = t1 - t0
        name = name or "host_" + scenario + (DEVNULL_SUFFIX if devnull else "")
        return {"name": name, "seconds": round(s, 2), "cpu_percent": round(100 * (c1 - c0) / 1e9 / s, 4),
                "wakeups_per_second": round((v1 - v0) / s, 1), "preemptions_per_second": round((i1 - i0) / s, 1),
                "rss_kb": mem.get("VmRSS"), "anon_kb": mem.get("RssAnon"), "file_kb": mem.get("RssFile"),
                "threads": mem.get("Threads"), "load": round((load_before + load()) / 2, 2),
                "thread_cpu_percent": {k: round(100 * (v - th0.get(k, 0)) / 1e9 / s, 4) for k, v in th1.items()}}
    finally:
        session.close()


class XTest:
    """Pointer motion straight into the X server, timed just before it is sent."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the display for XTest")

    def move(self, x, y):
        t = time.monotonic_ns()
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XFlush(self.dpy)
        return t

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def latency(build, kind, events):
    session = Session(build, timing=True)
    xtest = None
    try:
        session.keys("0")
        session.wait_window()
        session.wait_for_idle(0)
        session.move(300, 250)
        if kind == "edge":
            session.click(300, 198)  # Coding, a menu of two pages
            time.sleep(1.5)
            session.click(300, 158)  # its first article
        time.sleep(1.5)
        wx, wy = session.geometry()
        xtest = XTest(session.display)
        rng = random.Random(15)
        sent = []
        right = True
        for i in range(events):
            if kind == "menu":
                x, y = rng.randrange(205, 430), rng.randrange(145, 336)
            else:
                x, y = (639 if right else 0), 200
                right = not right
            sent.append(xtest.move(wx + x, wy + y))
            # Some events come while the reader runs at the frame rate, some
            # after its clock has stopped for input.
            time.sleep(rng.choice([0.03, 0.06, 0.1, 0.2, 0.3]))
        time.sleep(0.3)
        if not session.alive():
            raise RuntimeError("the reader ended early")
        presents = sorted(t for w, t in session.timing_log() if w == "present")
        if kind == "edge":  # the page itself, not the pointer moving to the edge
            presents = [p for p in presents if session.changed.get(p, 0) > 2000]
        waits = sorted(t for w, t in session.timing_log() if w == "wait")
        result = []
        for t in sent:
            later = [p for p in presents if p > t]
            if later:
                result.append(later[0] - t)
        ms = [v / 1e6 for v in result]
        return {"name": "latency_" + kind, "events": len(sent), "answered": len(ms),
                "median_ms": round(statistics.median(ms), 3), "p99_ms": round(percentile(ms, 99), 3),
                "max_ms": round(max(ms), 3), "idle_waits": len([w for w in waits if w > sent[0]]), "load": load()}
    finally:
        if xtest:
            xtest.close()
        session.close()


def startup(build):
    session = Session(build, timing=True)
    try:
        deadline = time.time() + 20
        log = []
        while time.time() < deadline and not any(w == "key-wait" for w, _ in log):
            time.sleep(0.02)
            log = session.timing_log()
        prompt = next(t for w, t in log if w == "key-wait")
        start = next(t for w, t in log if w == "start")
        session.keys("0")
        session.wait_window()
        session.wait_for_idle(prompt)
        log = session.timing_log()
        answered = [t for w, t in log if w == "key-read"][-1]
        first_wait = min(t for w, t in log if w == "wait" and t > answered)
        presents = [t for w, t in log if w == "present" and answered < t < first_wait]
        # The menu is faded in at the last present before the clock first
        # stops; the fade itself is 64 frames.
        faded = max(presents)
        return {"name": "startup", "exec_to_prompt_ms": round((prompt - session.exec_ns) / 1e6, 2),
                "process_start_to_prompt_ms": round((prompt - start) / 1e6, 2),
                "answer_to_menu_ms": round((faded - answered) / 1e6, 2),
                "answer_to_menu_outside_fade_ms": round((faded - answered - 64 * FRAME_NS) / 1e6, 2),
                "answer_to_first_frame_ms": round((presents[0] - answered) / 1e6, 2), "frames_presented": len(presents),
                "load": load()}
    finally:
        session.close()


def add_display_argument(ap):
    """--display, for this script and the others that run its sessions."""
    ap.add_argument("--display", default=DISPLAY,
                    help=f"the X display for the sessions' Xvfb (default {DISPLAY}, or ${DISPLAY_VARIABLE})")


def take_display(args, script):
    """The display --display chose, for every session from now on; stops when
    the tools a session needs are missing."""
    global DISPLAY
    DISPLAY = args.display if args.display.startswith(":") else ":" + args.display
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"{script}: {tool} is not installed")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--events", type=int, default=200)
    add_display_argument(ap)
    ap.add_argument("scenarios", nargs="*", default=["all"])
    args = ap.parse_args()
    take_display(args, "host_costs")
    chosen = SCENARIOS if args.scenarios == ["all"] else args.scenarios
    for scenario in chosen:
        if scenario not in SCENARIOS + EXTRA + DEVNULL:
            sys.exit(f"host_costs: no scenario {scenario}")
        try:
            if scenario.startswith("latency-"):
                result = latency(args.build, scenario.split("-", 1)[1], args.events)
            elif scenario == "startup":
                result = startup(args.build)
            else:
                result = measure(args.build, scenario, args.seconds)
            print(json.dumps(result), flush=True)
        except (RuntimeError, StopIteration, ValueError, OSError, subprocess.SubprocessError) as e:
            print(json.dumps({"name": "host_" + scenario, "error": str(e)}), flush=True)


if __name__ == "__main__":
    main()
