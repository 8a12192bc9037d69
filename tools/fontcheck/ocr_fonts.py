#!/usr/bin/env python3
"""Legibility of the reader's seven fonts, measured with OCR.

Builds a copy of the sample issue whose first article holds one page per
font (pangrams and a paragraph of article text), opens it in the simulated
PC's reader, photographs each page, softens the text area as a screen shows
it (3x enlargement with a slight blur, in grey) and reads it back with
tesseract. Prints each font's character accuracy: 1 - edit distance /
length, over the page's text with runs of spaces made one.

  tools/fontcheck/ocr_fonts.py [--build build] [--keep DIR]

Needs Debian's tesseract-ocr (English data) and imagemagick.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

PANGRAMS = [
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs!",
    "Sphinx of black quartz, judge my vow; 40% + 2 * 3 = 46.",
    "Jived fox nymph grabs quick waltz. Big July earthquakes confound zany",
    "experimental vows.",
]
PARAGRAPH = [
    "The music plays from the moment the main menu fades in. Keys 1, 2 and 3",
    "switch between the three songs, and + and - turn the volume up and down.",
    "To read an article, click its line with the left button; to turn a page,",
    "push the pointer against the right edge of the screen, or the left edge",
    "to go back. The right button takes you out again, from an article to its",
    "section menu and from there to the main menu. Ctrl-A clicks like the left",
    "button and Ctrl-B like the right, for a mouse with one button that works.",
]
PAGE_LINES = 18


def page_text():
    return PANGRAMS + [""] + PARAGRAPH


def normalise(text, fold_case):
    text = re.sub(r"\s+", " ", text).strip()
    return text.lower() if fold_case else text


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def accuracy(reference, read, fold_case=False):
    ref, got = normalise(reference, fold_case), normalise(read, fold_case)
    return max(0.0, 1.0 - distance(ref, got) / len(ref))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--keep", help="keep the pictures in this folder")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(args.build)
    for tool in ("tesseract", "convert"):
        if not shutil.which(tool):
            sys.exit(f"ocr_fonts: {tool} is missing (Debian: tesseract-ocr, imagemagick)")

    work = tempfile.mkdtemp(prefix="ocr-fonts-")
    try:
        src, issue = os.path.join(work, "src"), os.path.join(work, "issue")
        shutil.copytree(os.path.join(root, "issue"), src)
        lines = []
        for font in range(1, 8):
            page = page_text()
            page = ["{%d}%s" % (font, page[0])] + page[1:]
            lines += page + [""] * (PAGE_LINES - len(page))
        with open(os.path.join(src, "articles/06.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run([os.path.join(build, "qmpack"), "build", src, issue], check=True,
                       stdout=subprocess.DEVNULL)
        # Introduction (the main menu's first line) opens article 6; each push against the
        # right edge turns one page.
        script = ["key 0", "wait 80", "point 330 152", "wait 2", "click left", "wait 5", "point 330 470",
                  "wait 2", "shot font1.png"]
        for font in range(2, 8):
            script += ["point 639 470", "wait 3", "point 330 470", "wait 3", f"shot font{font}.png"]
        script += ["click right", "wait 5", "click right", "wait 100"]
        with open(os.path.join(issue, "ocr.sim"), "w") as f:
            f.write("\n".join(script) + "\n")
        subprocess.run([os.path.join(build, "quillmar-sim"), "--script", "ocr.sim"], cwd=issue, check=True,
                       stdout=subprocess.DEVNULL)
        reference = "\n".join(page_text())
        print("font  accuracy")
        results = {}
        for font in range(1, 8):
            shot = os.path.join(issue, f"font{font}.png")
            soft = os.path.join(issue, f"font{font}-soft.png")
            # Text rows 6 to 18 of the page, as wide as its longest line: the glyphs
            # start 3 pixels down.
            subprocess.run(["convert", shot, "-crop", "608x212+0+96", "+repage", "-colorspace", "gray",
                            "-filter", "triangle", "-resize", "300%", "-blur", "0x1.2", "-negate", soft],
                           check=True)
            read = subprocess.run(["tesseract", soft, "-", "--psm", "6", "-l", "eng"], check=True,
                                  capture_output=True, text=True).stdout
            # Font 5 draws capitals for the lower-case codes.
            results[font] = accuracy(reference, read, fold_case=(font == 5))
            print(f"{font:4}  {100 * results[font]:6.1f}%")
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                for path in (shot, soft):
                    shutil.copy(path, args.keep)
                with open(os.path.join(args.keep, f"font{font}.txt"), "w") as f:
                    f.write(read)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
