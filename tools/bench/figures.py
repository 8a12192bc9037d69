#!/usr/bin/env python3
"""The table of figures: every figure measured twice (two runs of everything),
with its goal, where it has one the ratio to its reference (a plain copy of
the screen; real time for the songs), and the machine's load during each run.

Sources: the Google Benchmark programs in BUILD/bench/quillmar_bench (JSON
output); instruction counts of the hot paths under callgrind
(BUILD/bench/quillmar_count, when valgrind is installed: they do not vary
with the machine's load as CPU times do); and the host reader under Xvfb
(host_costs.py: CPU, wake-ups and memory while it waits on each screen and
while music plays, input-to-present latency, start-up times).

    tools/bench/figures.py [--build BUILD] [--runs N] [--host-seconds S] [--no-host] [--no-callgrind]
"""
import argparse
import json
import os
import platform
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
FRAME_MS = 1000 / 60


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_benchmarks(build, min_time):
    exe = os.path.join(build, "bench", "quillmar_bench")
    if not os.access(exe, os.X_OK):
        sys.exit(f"figures: no {exe} (configure with -DQUILLMAR_BENCH=ON)")
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return json.loads(out)


def instructions(build, op):
    """Instructions of one operation: callgrind over N = 1 and N = 11 runs."""
    exe = os.path.join(build, "bench", "quillmar_count")
    counts = []
    for n in (1, 11):
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", exe, op, str(n)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
        m = re.search(r"Collected : (\d+)", out)
        if not m:
            raise RuntimeError("no count from callgrind")
        counts.append(int(m.group(1)))
    return (counts[1] - counts[0]) / 10


def host_costs(build, seconds):
    results = {}
    scenarios = ["prompt", "menu", "section", "article", "music", "latency-menu", "latency-edge", "startup"]
    try:
        out = subprocess.run([sys.executable, os.path.join(HERE, "host_costs.py"), "--build", build, "--seconds",
                              str(seconds), *scenarios], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, timeout=60 * 30).stdout
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        return {"error": (getattr(e, "stderr", "") or str(e)).strip().splitlines()[-1:] or ["failed"]}
    for line in out.splitlines():
        try:
            r = json.loads(line)
            results[r["name"]] = r
        except (ValueError, KeyError):
            pass
    return results


def measure(args):
    run = {"load_start": loadavg()}
    run["bench"] = run_benchmarks(args.build, args.min_time)
    run["count"] = {}
    if not args.no_callgrind and shutil.which("valgrind") and os.access(
            os.path.join(args.build, "bench", "quillmar_count"), os.X_OK):
        for op in ("pageturn", "drawtext", "drawtext-pixels", "restore", "copy"):
            try:
                run["count"][op] = instructions(args.build, op)
            except (subprocess.CalledProcessError, RuntimeError):
                pass
    run["host"] = {} if args.no_host else host_costs(args.build, args.host_seconds)
    run["load_end"] = loadavg()
    return run


def ns(b, key="cpu_time"):
    return b[key] * UNIT_NS[b["time_unit"]]


def show_time(t_ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if t_ns >= scale:
            return f"{t_ns / scale:.3g} {unit}"
    return f"{t_ns:.3g} ns"


def show_count(n):
    return f"{n / 1e6:.3g} M instructions" if n >= 1e6 else f"{n / 1e3:.3g} k instructions"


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


class Table:
    """Rows of figures, each with one value per run."""

    def __init__(self, runs):
        self.runs = runs
        self.rows = []  # (figure, [text per run], goal, ratio text, verdict)

    def add(self, figure, values, show, goal="—", ok=None, ratio=None):
        """values: one number (or None) per run; ok(v) -> bool; ratio(v, run index) -> text."""
        texts = [show(v) if v is not None else "not measured" for v in values]
        measured = [v for v in values if v is not None]
        verdict = ""
        if ok and measured:
            verdict = "met" if all(ok(v) for v in measured) else "**missed**"
        ratio_text = ""
        if ratio:
            ratio_text = " / ".join(ratio(v, i) for i, v in enumerate(values) if v is not None)
        self.rows.append((figure, texts, goal, ratio_text, verdict))

    def render(self):
        head = "| Figure | " + " | ".join(f"Run {i + 1}" for i in range(len(self.runs))) + \
               " | Goal | Ratio to reference | Goal met |"
        lines = [head, "|" + "---|" * (len(self.runs) + 4)]
        for figure, texts, goal, ratio, verdict in self.rows:
            lines.append(f"| {figure} | " + " | ".join(texts) + f" | {goal} | {ratio} | {verdict} |")
        loads = "; ".join(f"run {i + 1} {r['load_start']:.1f} to {r['load_end']:.1f}" for i, r in enumerate(self.runs))
        lines += ["", f"Machine: {machine()}. Load average (1 min) during the runs: {loads}."]
        return "\n".join(lines)


def table(runs):
    t = Table(runs)
    benches = [{b["name"]: b for b in r["bench"]["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
               for r in runs]
    names = [b["name"] for b in runs[0]["bench"]["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    used = set()

    def cpu(name, key="cpu_time"):
        used.add(name)
        return [ns(b[name], key) if name in b else None for b in benches]

    copy = cpu("BM_PlainScreenCopy")

    def times_copy(v, i):
        return f"{v / copy[i]:.1f} × the plain copy" if copy[i] else ""

    for name in names:
        m = re.fullmatch(r"BM_DrawTextLine/(\d+)", name)
        if m:
            t.add(f"DrawText, one line of 80 characters, font {m.group(1)} (CPU)", cpu(name), show_time)
    t.add("LoadArticleIndex, 66 records (CPU)", cpu("BM_LoadArticleIndex"), show_time)
    t.add("RestoreScreen + RestoreBottomStrip (CPU)", cpu("BM_RestoreScreenAndStrip"), show_time, ratio=times_copy)
    t.add("plain copy of 307,200 bytes: the reference (CPU)", copy, show_time, ratio=lambda v, i: "1.0")
    t.add("page turn: restore and 18 lines (CPU)", cpu("BM_PageTurn"), show_time, "≤ 0.25 ms", lambda v: v <= 0.25e6,
          ratio=times_copy)
    counts = [r["count"] for r in runs]
    if any(counts):
        copy_ir = [c.get("copy") for c in counts]

        def times_copy_ir(v, i):
            return f"{v / copy_ir[i]:.1f} × the plain copy" if copy_ir[i] else ""

        t.add("page turn: restore and 18 lines (callgrind)", [c.get("pageturn") for c in counts], show_count,
              ratio=times_copy_ir)
        t.add("DrawText, one line of 80 characters, font 7 (callgrind)", [c.get("drawtext") for c in counts],
              show_count)
        t.add("the same line drawn pixel by pixel through PutPixel (callgrind)",
              [c.get("drawtext-pixels") for c in counts], show_count)
        t.add("RestoreScreen + RestoreBottomStrip (callgrind)", [c.get("restore") for c in counts], show_count,
              ratio=times_copy_ir)
        t.add("plain copy of 307,200 bytes (callgrind)", copy_ir, show_count, ratio=lambda v, i: "1.0")
    t.add("start-up to the first prompt, the program's own work (CPU)", cpu("BM_StartUpToFirstPrompt"), show_time)
    for name in names:
        m = re.fullmatch(r"BM_RenderTextScreen/(\d+)", name)
        if m:
            t.add(f"text screen: all 80 x 25 cells drawn, {m.group(1)}-pixel cells (CPU)", cpu(name), show_time)
    for name in names:
        if name.startswith("RenderSong/"):
            used.add(name)
            x = [b[name].get("x_realtime") if name in b else None for b in benches]
            label = benches[0][name].get("label", name)
            t.add(f"song, one second of sound mixed: {label} (CPU)", cpu(name), show_time, "faster than real time",
                  lambda v: v < 1e9, ratio=lambda v, i, x=x: f"{x[i]:.0f} × real time" if x[i] else "")
    for name in names:
        if name.startswith("LoadSong/"):
            used.add(name)
            peak = [b[name].get("peak_MB") if name in b else None for b in benches]
            t.add(f"song load: {benches[0][name].get('label', name)}, the most it holds", peak,
                  lambda v: f"{v:.1f} MB", "≤ 64 MB", lambda v: v <= 64)
            t.add(f"song load: {benches[0][name].get('label', name)} (CPU)", cpu(name), show_time)
    for name in names:
        if name.startswith("VolumeKeyDelay/"):
            used.add(name)
            d = [b[name].get("worst_delay_ms") if name in b else None for b in benches]
            t.add(f"volume key to sound, worst case: {benches[0][name].get('label', name)}", d,
                  lambda v: f"{v:.1f} ms", "≤ 25 ms", lambda v: v <= 25)
    for name in names:
        if name.startswith("BM_QmpackBuildSampleIssue"):
            t.add("qmpack build of the sample issue (wall clock)", cpu(name, "real_time"), show_time, "< 1 s",
                  lambda v: v < 1e9)
    for name in names:  # anything else measured, as it stands
        if name not in used:
            label = f" ({benches[0][name]['label']})" if benches[0][name].get("label") else ""
            t.add(f"{name}{label} (CPU)", cpu(name), show_time)

    hosts = [r["host"] for r in runs]
    if not any(h and "error" not in h for h in hosts):
        errors = [h.get("error") for h in hosts if h]
        t.add("host reader under Xvfb", [None for _ in runs], str,
              "not measured: " + (str(errors[0]) if errors and errors[0] else "left out"))
        return t

    def host(name, key):
        return [h.get(name, {}).get(key) if h else None for h in hosts]

    screens = [("prompt", "the sound-card prompt"), ("menu", "the main menu"), ("section", "a section menu"),
               ("article", "an article page")]
    for scenario, what in screens:
        t.add(f"host reader waiting on {what}, Xvfb: CPU", host("host_" + scenario, "cpu_percent"),
              lambda v: f"{v:.3f} % of a core", "≤ 0.1 %", lambda v: v <= 0.1)
        t.add(f"host reader waiting on {what}, Xvfb: wake-ups", host("host_" + scenario, "wakeups_per_second"),
              lambda v: f"{v:.1f} /s", "a few a second (≤ 5 /s)", lambda v: v <= 5)
    t.add("host reader with SB16 music on the main menu (disk audio): CPU, mixing included",
          host("host_music", "cpu_percent"), lambda v: f"{v:.2f} % of a core", "≤ 1 %", lambda v: v <= 1)
    t.add("host reader with SB16 music: wake-ups", host("host_music", "wakeups_per_second"), lambda v: f"{v:.1f} /s")
    t.add("host reader on the main menu: resident memory", host("host_menu", "rss_kb"),
          lambda v: f"{v / 1024:.1f} MB", "≤ 60 MB", lambda v: v <= 60 * 1024)
    t.add("host reader on the main menu: anonymous memory", host("host_menu", "anon_kb"),
          lambda v: f"{v / 1024:.1f} MB", "≤ 32 MB", lambda v: v <= 32 * 1024)
    for kind, what in (("menu", "a pointer move over the main menu"), ("edge", "a push against an article's edge")):
        for key, stat in (("median_ms", "median"), ("p99_ms", "99th percentile")):
            t.add(f"input to the present showing it, {what} ({stat} of "
                  f"{(host('latency_' + kind, 'events')[0] or 200)} events)", host("latency_" + kind, key),
                  lambda v: f"{v:.2f} ms", f"≤ {FRAME_MS:.1f} ms (a frame)", lambda v: v <= FRAME_MS)
    t.add("start: exec to the sound prompt shown", host("startup", "exec_to_prompt_ms"), lambda v: f"{v:.0f} ms")
    t.add("start: prompt answered to the main menu faded in, outside the fade's 64 frames",
          host("startup", "answer_to_menu_outside_fade_ms"), lambda v: f"{v:.0f} ms")
    return t


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=2, help="how many times every figure is measured")
    ap.add_argument("--host-seconds", type=float, default=30, help="how long the host reader is watched on each screen")
    ap.add_argument("--no-host", action="store_true", help="leave out the host reader under Xvfb")
    ap.add_argument("--no-callgrind", action="store_true", help="leave out the instruction counts")
    ap.add_argument("--min-time", default="0.5", help="--benchmark_min_time for each benchmark")
    ap.add_argument("--json", help="also write every run's raw results to this file")
    args = ap.parse_args()
    runs = [measure(args) for _ in range(args.runs)]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(runs, f, indent=1)
    print(table(runs).render())


if __name__ == "__main__":
    main()
