// qmpack new: a small issue that builds and reads at once, its manifest
// commented key by key, as the starting point of an editor's own issue.
#include <cstdio>
#include <string>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

// Builds a complete sample issue in memory and writes it out in one step. The manifest and the
// articles are constant texts, while the picture and the song are computed byte by byte. NewIssue
// first refuses a target that is already in use, then gathers the files as pairs of path and bytes
// and hands the whole list to WriteFolder. The manifest refers to the other files by name, so a
// change to an article's name, to picture.png or to music/tune.mod has to be made here and in the
// code that stores the file.
const char kManifest[] = R"(# An issue of Quillmar: `qmpack build . OUT` turns these sources into the
# reader's data files, `quillmar OUT` reads them, `quillmar --watch .` shows
# each change as it is saved, `qmpack serve .` shows it in a browser.
# docs/AUTHORING.md tells the whole story.
#
# The articles are the .txt files of articles/, in the order of their
# names; each begins with its front matter (its title and author between
# two +++ lines). Texts are UTF-8; curly quotes, dashes and the like are
# written as code page 437's nearest text. Markup, in articles, titles,
# authors, labels and section names: {1} to {7} switch the font (1 heavy,
# 2 script, 3 italic, 4 serif, 5 block capitals, 6 rounded, 7 plain, an
# article's font), {xHH} is any byte by its hex value, {{ is a brace.

[issue]
# The main menu's title line, over a double rule as wide as its text: at
# most 55 characters (font codes take none).
title = "{3}My Magazine #{2}1{3} - Main Menu"
# A 640x480 PNG of any kind: reduced to the 127 colours the reader leaves to
# the picture. The text rows (pixel rows 96 to 399) want to stay dark: the
# build reports the lowest contrast of white text over them.
picture = "picture.png"
# The songs the keys 1, 2 and 3 play (song 2 plays first): any module the
# player reads (MOD, XM, S3M, IT and more). One file may serve for all three.
songs = ["music/tune.mod", "music/tune.mod", "music/tune.mod"]
# The lines of each paragraph are joined and wrapped to the reader's line (80
# characters). A line that starts with a blank, a line of box drawing, a line
# wholly in one font (a heading, a byline) and a block between two lines of
# ``` stay as they are written.
wrap = true

# The main menu's lines, top to bottom (at most 10, labels of at most 47
# characters); Quit is always last. A line opens one article ...
[[menu]]
label = "Welcome"
article = "01-welcome.txt"

# ... or a section: a menu of 1 to 23 articles, in this order. Its heading
# is the label, or name when it is given.
[[menu]]
label = "Features"
articles = ["02-fonts.txt", "03-pages.txt"]
name = "Features of the Month"

[[menu]]
label = "Letters"
articles = ["04-letter.txt", "05-reply.txt"]

# What the reader prints when it ends, on the text screen: at most 20 lines
# of 80 characters, without font codes (text mode has one font).
[closing]
lines = [
  "My Magazine #1 was put together by its editor.",
  "",
  "See you in issue #2!",
]
)";

// The articles: each file's front matter, then its text. A title shows its
// first 50 characters in a section's menu, an author its first 24. 18 lines
// make a page, and each page starts in font 7.
const char* const kArticleNames[5] = {"01-welcome.txt", "02-fonts.txt", "03-pages.txt", "04-letter.txt",
                                      "05-reply.txt"};
// Entry n is the text of the file named by kArticleNames[n], so both arrays must keep the same
// order and length; the loop in NewIssue counts to 5 as well.
const char* const kArticles[5] = {
    "+++\ntitle = \"Welcome\"\nauthor = \"The Editor\"\n+++\n"
    "{5}WELCOME{7}\n"
    "{3}by The Editor{7}\n"
    "\n"
    "This is the first article of a new magazine. Everything in it comes\n"
    "from the folder qmpack made: the manifest, five short texts, a picture\n"
    "and a song. Change a word, build again, and read it.\n"
    "\n"
    "Push the pointer against the right edge of the screen for the next\n"
    "page, against the left edge to go back. The right button leaves.\n",

    "+++\ntitle = \"Seven Fonts\"\nauthor = \"The Editor\"\n+++\n"
    "{5}SEVEN FONTS{7}\n"
    "{3}by The Editor{7}\n"
    "\n"
    "{1}Font 1 is heavy.{7}\n"
    "{2}Font 2 is a script.{7}\n"
    "{3}Font 3 leans.{7}\n"
    "{4}Font 4 has serifs.{7}\n"
    "{5}FONT 5 IS BLOCK CAPITALS.{7}\n"
    "{6}Font 6 is round.{7}\n"
    "\n"
    "Font 7 is the plain one every page begins in. A font code goes on to the\n"
    "end of its line and into the next, until another code or a new page.\n"
    "Box drawing works in every font:\n"
    "\n"
    "  \u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557\n"
    "  \u2551 box! \u2551\n"
    "  \u255a\u2550\u2550\u2550\u2550\u2550\u2550\u255d\n",

    "+++\ntitle = \"Pages and Edges\"\nauthor = \"The Editor\"\n+++\n"
    "{5}PAGES AND EDGES{7}\n"
    "{3}by The Editor{7}\n"
    "\n"
    "A page holds 18 lines. A longer article has more pages, and the bar\n"
    "under the text tells the reader how far along they are. A section\n"
    "of more than 14 articles gets a second page of its own menu.\n",

    "+++\ntitle = \"A Letter from the Coast\"\nauthor = \"A Reader\"\n+++\n"
    "{5}A LETTER FROM THE COAST{7}\n"
    "{3}by A Reader{7}\n"
    "\n"
    "Dear editor, the tide came in while I read your magazine, and I did\n"
    "not notice until my shoes were wet. Is that a compliment?\n",

    "+++\ntitle = \"The Editor Replies\"\nauthor = \"The Editor\"\n+++\n"
    "{5}THE EDITOR REPLIES{7}\n"
    "{3}by The Editor{7}\n"
    "\n"
    "It is the finest one we have had. Dry shoes are in the next issue.\n",
};

// A picture of plain arithmetic: a dusk sky above, dark water below, the
// text rows nearly black.
Bytes Picture() {
  // 768 is 256 colours of three components. Entries 0 and 128 to 255 stay black, and the picture
  // uses only 1 to 127.
  Bytes palette(768, 0), indices(640 * 480, 0);
  for (int i = 1; i < 128; i++) {
    int t = i - 1;  // 0 to 126
    // Components are 6-bit, 0 to 63. Two ramps meet at t = 64: t = 63 gives (7, 10, 18), t = 64
    // gives (8, 10, 20), and the brightest, t = 126, gives (28, 30, 61), still within range.
    palette[3 * i + 0] = static_cast<uint8_t>(t < 64 ? t / 8 : 8 + (t - 64) / 3);
    palette[3 * i + 1] = static_cast<uint8_t>(t < 64 ? t / 6 : 10 + (t - 64) / 3);
    palette[3 * i + 2] = static_cast<uint8_t>(t < 64 ? 6 + t / 5 : 20 + (t - 64) * 2 / 3);
  }
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      int index;
      if (y < 96) {
        // The sky runs down the upper ramp: index 127 or 126 at y = 0, and 66 or 65 at y = 95. The
        // last term is a checkerboard of 40 by 12 pixels that lowers every other block by one
        // shade.
        index = 128 - 1 - (y * 62 / 96) - ((x / 40 + y / 12) % 2);
      } else if (y < 400) {
        // Indices 1 to 6 only, whose colours have no red or green and a blue of 6 or 7, so white
        // text over these rows keeps a high contrast.
        index = 1 + ((x / 64 + y / 48) % 6);
      } else {
        // The water takes indices 20 to 41: (479 - 400) / 4 is 19 for the last row, and the
        // stripes of 32 pixels add up to 2.
        index = 20 + (y - 400) / 4 + ((x / 32) % 3);
      }
      indices[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>(index);
    }
  return PictureToPngBytes(palette, indices);
}

// A four-channel ProTracker module: a square wave and a slow tune.
Bytes Tune() {
  // The module starts with a title field of 20 bytes; what the nine letters leave over stays zero.
  Bytes m(20, 0);
  const char title[] = "new issue";
  std::copy(title, title + 9, m.begin());
  const int sampleWords = 32;
  // The format has room for 31 sample headers of 30 bytes whether they are used or not. Only the
  // first describes a sample; the others stay zero, which means length 0.
  for (int s = 0; s < 31; s++) {
    uint8_t header[30] = {};
    if (s == 0) {
      std::snprintf(reinterpret_cast<char*>(header), 22, "square");
      // Lengths are big-endian counts of 16-bit words, so 32 in the low byte means 64 bytes. Byte
      // 25 is the volume (64 is full), and bytes 28 and 29 are the loop length: with a loop start
      // of 0 the whole sample repeats and a note keeps sounding.
      header[23] = sampleWords;
      header[25] = 40;
      header[29] = sampleWords;
    }
    m.insert(m.end(), header, header + 30);
  }
  m.push_back(2);    // song length
  m.push_back(127);  // restart
  // The order table always takes 128 bytes: patterns 0 and 1, then 126 unused entries. This puts
  // the M.K. mark at offset 1080 (20 + 31 * 30 + 2 + 128), where players look for it.
  m.push_back(0);
  m.push_back(1);
  m.insert(m.end(), 126, 0);
  for (char c : std::string("M.K.")) m.push_back(static_cast<uint8_t>(c));
  // Amiga periods for C, D, E, F, G and back down; a smaller period is a higher note.
  const unsigned periods[8] = {428, 381, 339, 320, 285, 320, 339, 381};
  for (int pattern = 0; pattern < 2; pattern++)
    for (int row = 0; row < 64; row++)
      for (int channel = 0; channel < 4; channel++) {
        unsigned period = 0;
        // A note every fourth row makes 16 a pattern, twice through the table. Pattern 1 starts
        // three steps in, at 320.
        if (channel == 0 && row % 4 == 0) period = periods[(row / 4 + pattern * 3) % 8];
        // The second channel plays a note every 16 rows, and the doubled period puts it an octave
        // lower: 856, 762, 678, 640 in pattern 0.
        if (channel == 1 && row % 16 == 0) period = periods[(row / 16 + pattern) % 8] * 2;
        unsigned sample = period ? 1 : 0;
        // A cell is four bytes: the sample number is split over the high halves of bytes 0 and 2,
        // and the period has 12 bits. Period 428 (1ACh) with sample 1 becomes 01 AC 10 00. A cell
        // of zeros starts no new note.
        m.push_back(static_cast<uint8_t>((sample & 0xF0) | (period >> 8)));
        m.push_back(static_cast<uint8_t>(period & 0xFF));
        m.push_back(static_cast<uint8_t>((sample & 0x0F) << 4));
        m.push_back(0);
      }
  // Samples are signed bytes, so 0x30 is +48 and 0xD0 is -48: one cycle of the square wave, 32
  // bytes high and 32 low, exactly the 64 bytes the header announces.
  for (int i = 0; i < sampleWords * 2; i++) m.push_back(i < sampleWords ? 0x30 : 0xD0);
  return m;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Throws InputError unless dir is missing or an empty folder. symlink_status looks at a link
// itself, so a link is refused even when it leads to an empty folder. is_empty returns false on an
// error, so a folder that cannot be listed counts as not empty.
void NewIssue(const fs::path& dir) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(dir, error))) {
    if (!fs::is_directory(fs::symlink_status(dir, error))) throw InputError(dir.string() + ": not a folder");
    if (!fs::is_empty(dir, error)) throw InputError(dir.string() + ": not empty (qmpack new writes a fresh folder)");
  }
  // All contents are made before WriteFolder is called, so a failure in encoding the picture
  // leaves dir untouched.
  std::vector<std::pair<std::string, Bytes>> files;
  files.push_back({"manifest.toml", Text(kManifest)});
  for (int n = 0; n < 5; n++) files.push_back({std::string("articles/") + kArticleNames[n], Text(kArticles[n])});
  files.push_back({"music/tune.mod", Tune()});
  files.push_back({"picture.png", Picture()});
  WriteFolder(files, dir);
}

}  // namespace qmpack
