#!/usr/bin/env python3
"""Levels of the songs above 12 kHz, in their quiet passages and overall.

Renders each module with songgen --render, cuts it into half-second windows
and measures each window's level (RMS, dBFS, both channels) in full and
above 12 kHz (sox's sinc high-pass). The quiet passages are the quietest
fifth of the windows that are not silent; a drum that sounds in one of them
shows as a peak, so the median is given as well as the loudest.

  tools/songgen/treble_levels.py [--build build] MODULE...

Needs sox.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import wave
from array import array

WINDOW = 0.5


def levels(path):
    """RMS in dBFS of each window of a 16-bit WAV."""
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    step = int(rate * WINDOW) * channels
    out = []
    for at in range(0, len(data) - step + 1, step):
        chunk = data[at:at + step]
        power = sum(v * v for v in chunk) / len(chunk)
        out.append(10 * math.log10(power / 32768.0 ** 2) if power > 0 else -150.0)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    songgen = os.path.join(args.build, "tools/songgen/songgen")
    print(f"{'module':28} {'length':>7} {'level':>7} {'>12k all':>9} {'>12k quiet':>11} {'loudest':>8}")
    with tempfile.TemporaryDirectory() as work:
        for module in args.modules:
            wav, high = os.path.join(work, "song.wav"), os.path.join(work, "high.wav")
            subprocess.run([songgen, "--render", module, wav], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["sox", wav, high, "sinc", "12000"], check=True)
            full, hf = levels(wav), levels(high)
            sounding = [i for i, v in enumerate(full) if v > -60]
            quiet = sorted(sounding, key=lambda i: full[i])[:max(1, len(sounding) // 5)]
            def mean_db(values):
                return 10 * math.log10(sum(10 ** (v / 10) for v in values) / len(values))
            print(f"{os.path.basename(module):28} {len(full) * WINDOW:6.1f}s {mean_db(full):6.1f}  {mean_db(hf):8.1f}"
                  f"  {statistics.median(hf[i] for i in quiet):10.1f} {max(hf[i] for i in quiet):8.1f}")


if __name__ == "__main__":
    main()
