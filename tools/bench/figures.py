#!/usr/bin/env python3
"""The table of figures: runs the benchmarks (BUILD/bench/quillmar_bench,
JSON output) and the host idle measurement (host_idle.sh), and prints one
Markdown table of each figure, its target, and where it has one the ratio to
its reference (a plain copy of the screen; real time for the songs), followed
by the machine it ran on.

    tools/bench/figures.py [--build BUILD] [--json FILE] [--no-host]
"""
import argparse
import json
import os
import platform
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run_benchmarks(build, min_time):
    exe = os.path.join(build, "bench", "quillmar_bench")
    if not os.access(exe, os.X_OK):
        sys.exit(f"figures: no {exe} (configure with -DQUILLMAR_BENCH=ON)")
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return json.loads(out)


def host_idle(build):
    try:
        out = subprocess.run([os.path.join(HERE, "host_idle.sh"), build, "10"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
        return json.loads(out.stdout.strip().splitlines()[-1]), None
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, ValueError, IndexError) as e:
        err = getattr(e, "stderr", "") or str(e)
        return None, err.strip().splitlines()[-1] if err.strip() else "failed"


UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def ns(b, key="cpu_time"):
    return b[key] * UNIT_NS[b["time_unit"]]


def show_time(t_ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if t_ns >= scale:
            return f"{t_ns / scale:.3g} {unit}"
    return f"{t_ns:.3g} ns"


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs (nproc), {model}; {platform.system()} {platform.release()}"


def table(data, idle, idle_error):
    benches = [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    by_name = {b["name"]: b for b in benches}
    used = set()
    rows = []  # (figure, value, target, ratio, verdict)

    def take(name):
        used.add(name)
        return by_name.get(name)

    def verdict(ok):
        return "" if ok is None else ("met" if ok else "**missed**")

    copy = take("BM_PlainScreenCopy")
    copy_ns = ns(copy) if copy else None
    for b in benches:
        m = re.fullmatch(r"BM_DrawTextLine/(\d+)", b["name"])
        if m:
            used.add(b["name"])
            rows.append((f"DrawText, one line of 80 characters, font {m.group(1)} (CPU)", show_time(ns(b)), "—", "", ""))
    b = take("BM_LoadArticleIndex")
    if b:
        rows.append(("LoadArticleIndex, 66 records (CPU)", show_time(ns(b)), "—", "", ""))
    b = take("BM_RestoreScreenAndStrip")
    if b:
        ratio = f"{ns(b) / copy_ns:.2f} × the plain copy" if copy_ns else ""
        rows.append(("RestoreScreen + RestoreBottomStrip (CPU)", show_time(ns(b)), "—", ratio, ""))
    if copy:
        rows.append(("plain copy of 307,200 bytes: the reference (CPU)", show_time(copy_ns), "—", "1.00", ""))
    b = take("BM_PageTurn")
    if b:
        rows.append(("page turn: restore and 18 lines (CPU)", show_time(ns(b)), "< 1 ms", "", verdict(ns(b) < 1e6)))
    b = take("BM_StartUpToFirstPrompt")
    if b:
        rows.append(("start-up to the first prompt (CPU)", show_time(ns(b)), "—", "", ""))
    for b in benches:
        if b["name"].startswith("RenderSong/"):
            used.add(b["name"])
            x = b.get("x_realtime")
            rows.append((f"song, one second of sound mixed: {b.get('label', b['name'])} (CPU)", show_time(ns(b)),
                         "faster than real time", f"{x:.0f} × real time" if x else "", verdict(x is not None and x > 1)))
    for b in benches:
        if b["name"].startswith("VolumeKeyDelay/"):
            used.add(b["name"])
            d = b.get("worst_delay_ms")
            rows.append((f"volume key to sound, worst case: {b.get('label', b['name'])}", f"{d:.1f} ms", "< 50 ms", "",
                         verdict(d is not None and d < 50)))
    for b in benches:
        if b["name"].startswith("BM_QmpackBuildSampleIssue"):
            used.add(b["name"])
            t = ns(b, "real_time")
            rows.append(("qmpack build of the sample issue (wall clock)", show_time(t), "< 1 s", "", verdict(t < 1e9)))
    for b in benches:  # anything else measured, as it stands
        if b["name"] not in used:
            label = f" ({b['label']})" if b.get("label") else ""
            rows.append((f"{b['name']}{label} (CPU)", show_time(ns(b)), "—", "", ""))
    if idle:
        p = idle["cpu_percent"]
        rows.append((f"host reader idle on the main menu for {idle['seconds']:.0f} s, Xvfb", f"{p:.2f} % of one core",
                     "< 2 %", "", verdict(p < 2)))
    else:
        rows.append(("host reader idle on the main menu, Xvfb", "not measured: " + (idle_error or "skipped"), "< 2 %",
                     "", ""))

    lines = ["| Figure | Measured | Target | Ratio to reference | Target met |", "|---|---|---|---|---|"]
    lines += [f"| {f} | {v} | {t} | {r} | {ok} |" for f, v, t, r, ok in rows]
    lines += ["", f"Machine: {machine()}."]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--json", help="benchmark results already measured (--benchmark_format=json)")
    ap.add_argument("--no-host", action="store_true", help="leave out the host idle measurement")
    ap.add_argument("--min-time", default="0.5", help="--benchmark_min_time for each benchmark")
    args = ap.parse_args()
    if args.json:
        with open(args.json) as f:
            data = json.load(f)
    else:
        data = run_benchmarks(args.build, args.min_time)
    idle, idle_error = (None, "left out") if args.no_host else host_idle(args.build)
    print(table(data, idle, idle_error))


if __name__ == "__main__":
    main()
