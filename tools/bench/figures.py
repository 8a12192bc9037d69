#!/usr/bin/env python3
"""The table of figures: every figure measured twice (two runs of everything),
with its goal, where it has one the ratio to its reference (a plain copy of
the screen, timed or counted in the same run; real time for the songs; for
the web song, a page that only plays a buffer), and the machine's load
during each run.

Sources: the Google Benchmark programs in BUILD/bench/quillmar_bench (JSON
output); instruction counts of the hot paths under callgrind
(BUILD/bench/quillmar_count, when valgrind is installed: they do not vary
with the machine's load as CPU times do), every copy counted as glibc's
vector code (callgrind counts its `rep movsb` as one instruction a byte);
the host reader under Xvfb (host_costs.py: CPU, wake-ups and memory while
it waits on each screen, with standard input open and on /dev/null, and
while music plays, input-to-present latency, start-up times; page_turns.py:
a page turn in the window as the reader and the X server pay for it;
preview_costs.py: a live preview at rest beside it); and the web edition in headless Chromium (tests/web/figures.mjs
--song: all of the browser's processes with the song playing and with a
page that only plays a buffer), when WEB/site is built.

    tools/bench/figures.py [--build BUILD] [--web WEB] [--runs N] [--host-seconds S] [--no-host]
                         [--no-callgrind] [--no-web] [--display :N]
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
VECTOR_COPY = "glibc.cpu.x86_rep_movsb_threshold=1000000000"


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
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True,
                             env=dict(os.environ, GLIBC_TUNABLES=VECTOR_COPY)).stderr
        m = re.search(r"Collected : (\d+)", out)
        if not m:
            raise RuntimeError("no count from callgrind")
        counts.append(int(m.group(1)))
    return (counts[1] - counts[0]) / 10


def host_costs(build, seconds, display=None):
    """host_costs.py's scenarios, then page_turns.py's: one result a name."""
    results = {}
    scenarios = ["prompt", "menu", "section", "article", "prompt-devnull", "menu-devnull", "section-devnull",
                 "article-devnull", "music", "latency-menu", "latency-edge", "startup"]
    turns = ["pageturn", "pageturn-renderer"] + (["pageturn-callgrind"] if shutil.which("valgrind") else [])
    shown = ["--display", display] if display else []
    runs = (("host_costs.py", ["--seconds", str(seconds), *scenarios]), ("page_turns.py", turns),
            ("preview_costs.py", ["--seconds", str(seconds)]))
    for script, arguments in runs:
        try:
            out = subprocess.run([sys.executable, os.path.join(HERE, script), "--build", build, *shown, *arguments],
                                 check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 timeout=60 * 30).stdout
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            if not results:
                return {"error": (getattr(e, "stderr", "") or str(e)).strip().splitlines()[-1:] or ["failed"]}
            continue
        for line in out.splitlines():
            try:
                r = json.loads(line)
                results[r["name"]] = r
            except (ValueError, KeyError):
                pass
    if results and all("error" in r for r in results.values()):
        return {"error": next(iter(results.values()))["error"]}
    return results


def web_song(web):
    """All of Chromium's processes with the song playing, and with a page that
    only plays a buffer in the same periods (tests/web/figures.mjs --song)."""
    site = os.path.join(web, "site")
    if not os.path.exists(os.path.join(site, "index.html")):
        return {"error": f"no {site} (make web)"}
    try:
        out = subprocess.run(["node", os.path.join(HERE, "..", "..", "tests", "web", "figures.mjs"),
                              os.path.abspath(site), "--song"], check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=60 * 10).stdout
        return json.loads(out.strip().splitlines()[-1])
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, ValueError, IndexError, OSError) as e:
        return {"error": (getattr(e, "stderr", "") or str(e)).strip().splitlines()[-1:] or ["failed"]}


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
    run["host"] = {} if args.no_host else host_costs(args.build, args.host_seconds, args.display)
    run["web"] = {} if args.no_web else web_song(args.web)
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


def what_the_user_pays(t, runs):
    """The page turn in the window (the reader's and the X server's CPU
    against a copy timed in the same run, the reader's instructions against
    the copy counted so) and the web song against the page that only plays a
    buffer, all of the browser's processes."""
    hosts = [r["host"] or {} for r in runs]
    turns = [h.get("pageturn", {}) for h in hosts]
    copies = [c.get("copy_us") for c in turns]

    def times_timed_copy(v, i):
        return f"{v / (copies[i] * 1e3):.0f} × a plain copy of 307,200 bytes timed beside it" if copies[i] else ""

    n = next((c.get("turns") for c in turns if c.get("turns")), 60)
    t.add(f"page turn in the window, the reader's CPU ({n} turns by Right and Left under Xvfb, idle subtracted)",
          [c["reader_ms"] * 1e6 if "reader_ms" in c else None for c in turns], show_time, "≤ 1 ms",
          lambda v: v <= 1e6, ratio=times_timed_copy)
    t.add("page turn in the window, the X server's CPU (the same turns)",
          [c["server_ms"] * 1e6 if "server_ms" in c else None for c in turns], show_time, ratio=times_timed_copy)
    other = [h.get("pageturn_renderer", {}) for h in hosts]
    t.add("the same turns drawn through SDL's software renderer (a texture in the window's format): the reader's CPU",
          [c["reader_ms"] * 1e6 if "reader_ms" in c else None for c in other], show_time, ratio=times_timed_copy)
    t.add("the same through SDL's software renderer: the X server's CPU",
          [c["server_ms"] * 1e6 if "server_ms" in c else None for c in other], show_time, ratio=times_timed_copy)
    t.add("the plain copy timed beside the turns (CPU, the reference)", [c * 1e3 if c else None for c in copies],
          show_time, ratio=lambda v, i: "1.0")
    counted = [h.get("pageturn_callgrind", {}) for h in hosts]
    copy_ir = [r["count"].get("copy") for r in runs]
    t.add("page turn in the window, the reader's instructions (callgrind, vector copy)",
          [c.get("instructions") for c in counted], show_count,
          ratio=lambda v, i: f"{v / copy_ir[i]:.0f} × the plain copy counted so" if copy_ir[i] else "")
    webs = [r.get("web") or {} for r in runs]
    if not any("song" in w for w in webs):
        errors = [w.get("error") for w in webs if w.get("error")]
        t.add("web edition, a song playing", [None for _ in runs], str,
              "not measured: " + (str(errors[0]) if errors else "left out"))
        return
    buffers = [w.get("buffer", {}).get("all") for w in webs]
    t.add("web edition, a song playing on the main menu (SB16): all of Chromium's processes (CPU)",
          [w.get("song", {}).get("all") for w in webs], lambda v: f"{v:.2f} % of a core",
          ratio=lambda v, i: f"{v / buffers[i]:.2f} × the page that only plays a buffer" if buffers[i] else "")
    t.add("web edition, a page that only plays a looping buffer in the same periods: all of Chromium (the reference)",
          buffers, lambda v: f"{v:.2f} % of a core", ratio=lambda v, i: "1.0")
    t.add("web edition, a song playing: the tab's own threads", [w.get("song", {}).get("tab") for w in webs],
          lambda v: f"{v:.2f} % of a core")


def table(runs):
    t = Table(runs)
    what_the_user_pays(t, runs)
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
    t.add("page turn, the drawing alone on the simulated PC: restore and 18 lines (CPU)", cpu("BM_PageTurn"),
          show_time, ratio=times_copy)
    counts = [r["count"] for r in runs]
    if any(counts):
        copy_ir = [c.get("copy") for c in counts]

        def times_copy_ir(v, i):
            return f"{v / copy_ir[i]:.1f} × the plain copy" if copy_ir[i] else ""

        t.add("page turn, the drawing alone: restore and 18 lines (callgrind, vector copy)",
              [c.get("pageturn") for c in counts], show_count, ratio=times_copy_ir)
        t.add("DrawText, one line of 80 characters, font 7 (callgrind, vector copy)", [c.get("drawtext") for c in counts],
              show_count)
        t.add("the same line drawn pixel by pixel through PutPixel (callgrind, vector copy)",
              [c.get("drawtext-pixels") for c in counts], show_count)
        t.add("RestoreScreen + RestoreBottomStrip (callgrind, vector copy)", [c.get("restore") for c in counts],
              show_count, ratio=times_copy_ir)
        t.add("plain copy of 307,200 bytes (callgrind, vector copy: the reference)", copy_ir, show_count,
              ratio=lambda v, i: "1.0")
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
    # Both ways: standard input open (a FIFO, as from a terminal or a
    # script) and on /dev/null (as a launcher or a desktop entry starts it).
    for suffix, how in (("", "stdin open"), ("-devnull", "stdin on /dev/null")):
        for scenario, what in screens:
            name = "host_" + scenario + suffix
            t.add(f"host reader waiting on {what}, {how}, Xvfb: CPU", host(name, "cpu_percent"),
                  lambda v: f"{v:.3f} % of a core", "≤ 0.05 %", lambda v: v <= 0.05)
            t.add(f"host reader waiting on {what}, {how}, Xvfb: wake-ups", host(name, "wakeups_per_second"),
                  lambda v: f"{v:.1f} /s", "≤ 2 /s", lambda v: v <= 2)
    # A live preview at rest costs what the reader at rest costs.
    reader_menu = host("host_menu", "cpu_percent"), host("host_menu", "wakeups_per_second")
    t.add("live preview (--watch, sources beside a 12,000-file .git) waiting on the main menu, stdin open, Xvfb: CPU",
          host("host_preview", "cpu_percent"), lambda v: f"{v:.3f} % of a core", "≤ 0.05 %", lambda v: v <= 0.05,
          ratio=lambda v, i: f"the reader: {reader_menu[0][i]:.3f} %" if reader_menu[0][i] is not None else "")
    t.add("live preview waiting on the main menu, stdin open, Xvfb: wake-ups", host("host_preview", "wakeups_per_second"),
          lambda v: f"{v:.1f} /s", "≤ 2 /s", lambda v: v <= 2,
          ratio=lambda v, i: f"the reader: {reader_menu[1][i]:.1f} /s" if reader_menu[1][i] is not None else "")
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
    ap.add_argument("--web", default="build-web", help="the web edition's build folder (its site/)")
    ap.add_argument("--no-web", action="store_true", help="leave out the web edition's song")
    ap.add_argument("--min-time", default="0.5", help="--benchmark_min_time for each benchmark")
    ap.add_argument("--display", help="the X display for the host reader's Xvfb (host_costs.py's default else)")
    ap.add_argument("--json", help="also write every run's raw results to this file")
    args = ap.parse_args()
    runs = [measure(args) for _ in range(args.runs)]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(runs, f, indent=1)
    print(table(runs).render())


if __name__ == "__main__":
    main()
