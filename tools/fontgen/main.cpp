// fontgen: builds the reader's seven 8 x 16 bitmap fonts.
//
//   fontgen [--fonts DIR] [--xfonts DIR] OUTPUT.cpp
//
// --fonts defaults to /usr/share/consolefonts (Debian package
// console-setup-linux), --xfonts to /usr/share/fonts/X11/misc (xfonts-base).
// Glyphs are taken from the console fonts through their Unicode tables in
// code page 437 order, and from two X11 bitmap fonts; the styles none of them
// has are derived here:
//   1 heavy bold        Schumacher Clean Bold 8x13 (clB8x13), moved left a
//                       column; its accented letters composed here from its
//                       own letters; what else it lacks from VGA 8x14 glyphs
//                       grown towards their centre line
//   2 light script      hand-drawn curled capitals, slanted Fixed 7x14 lower case
//   3 italic            misc-fixed 7x13 Oblique made one pixel bolder, so that
//                       emphasis is as heavy as body text; what it lacks from
//                       Fixed 8x13 glyphs slanted to the right
//   4 serif roman       Fixed 7x14 glyphs with one-pixel serifs added
//   5 block capitals    hand-drawn capitals and digits
//   6 rounded           VGA 8x16 lower case with rounded corners; capitals are
//                       the lower-case forms stretched to capital height
//   7 PC text           VGA 8x16 glyphs
// Box drawing and block characters are drawn by rule for every font. The
// output depends on nothing but the source font files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fontgen/bold_accents.h"
#include "tools/fontgen/box.h"
#include "tools/fontgen/drawn.h"
#include "tools/fontgen/glyph_ops.h"
#include "tools/fontgen/pcf.h"
#include "tools/fontgen/psf.h"

namespace {

// Unicode character of each code page 437 code.
constexpr char32_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A list of console fonts of one design and size, searched in order.
class Family {
 public:
  Family(const std::string& dir, const std::string& design, std::set<std::string>& used,
         std::vector<std::string> sets = {"Uni2", "FullGreek", "Uni1", "Lat15"})
      : used_(used) {
    for (const std::string& set : sets) {
      const std::string path = dir + "/" + set + "-" + design + ".psf.gz";
      if (std::ifstream(path).good()) fonts_.push_back(PsfFont::Load(path));
    }
    if (fonts_.empty()) throw std::runtime_error("no console font " + design + " in " + dir);
  }
  std::optional<Glyph> Lookup(char32_t code) const {
    for (const PsfFont& f : fonts_) {
      if (auto g = f.Lookup(code)) {
        used_.insert(f.path());
        return g;
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<PsfFont> fonts_;
  std::set<std::string>& used_;
};

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
// Characters that take the font's style: printable ASCII, accented letters,
// currency and punctuation of 80h-AFh, Greek and maths of E0h-FEh.
bool IsStyled(int c) { return (c > 0x20 && c < 0x7F) || (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xFE); }
// Accented and other letters of 80h-A5h (lower-case and capital).
bool IsAccented(int c) {
  return c >= 0x80 && c <= 0xA5 && c != 0x9B && c != 0x9C && c != 0x9D && c != 0x9E && c != 0x9F;
}

// Lower-case partner of an accented capital, for the rounded style.
int AccentedLowerOf(int c) {
  switch (c) {
    case 0x80: return 0x87;  // C cedilla
    case 0x8E: return 0x84;  // A diaeresis
    case 0x8F: return 0x86;  // A ring
    case 0x90: return 0x82;  // E acute
    case 0x92: return 0x91;  // AE
    case 0x99: return 0x94;  // O diaeresis
    case 0x9A: return 0x81;  // U diaeresis
    case 0xA5: return 0xA4;  // N tilde
    default: return -1;
  }
}

Glyph Slant(const Glyph& g, int baseline) {
  for (int step : {3, 5, 8})
    if (auto s = Shear(g, baseline, step)) return *s;
  return g;
}

using Font = std::array<Glyph, 256>;

// A comma or semicolon whose tail ends no lower than the full stop's dot
// (the colon's) gets its tail drawn one row further down and to the left.
void DropTail(Font& font, int mark, int dot) {
  const int dotBottom = Bounds(font[size_t(dot)]).bottom;
  Glyph& g = font[size_t(mark)];
  for (Box b = Bounds(g); b.bottom >= 0 && b.bottom <= dotBottom && b.bottom + 1 < kRows; b = Bounds(g)) {
    const uint8_t tail = g[size_t(b.bottom)];
    g[size_t(b.bottom + 1)] = uint8_t((tail & 0x80) ? tail : tail << 1);
  }
}

// The X font's glyph for code page 437 code c, when it has one.
std::optional<Glyph> FromX(const PcfFont& x, int c, int baseline) {
  if (kCp437[c] >= 0x100 && x.InkOf(0x100) == std::nullopt) return std::nullopt;  // a Latin-1 font
  return x.Lookup(kCp437[c], baseline, 0);
}

Font BuildFont(int number, const Family& source, const Family& pc, int rowOffset, const PcfFont* x) {
  Font font{};
  for (int c = 0; c < 256; ++c) {
    std::optional<Glyph> g = source.Lookup(kCp437[c]);
    // The pointers 10h and 11h are often only present in their other forms.
    if (!g && c == 0x10) g = source.Lookup(0x25B6);
    if (!g && c == 0x11) g = source.Lookup(0x25C0);
    if (g) {
      *g = ShiftRows(*g, rowOffset);
    } else {
      g = pc.Lookup(kCp437[c]);
      if (!g && c == 0x10) g = pc.Lookup(0x25B6);
      if (!g && c == 0x11) g = pc.Lookup(0x25C0);
      if (!g && c != 0) std::fprintf(stderr, "font %d: no glyph for %02Xh (U+%04X)\n", number, c, unsigned(kCp437[c]));
    }
    font[size_t(c)] = g.value_or(Glyph{});
  }
  auto eachStyled = [&](auto&& fn) {
    for (int c = 0; c < 256; ++c)
      if (IsStyled(c)) font[size_t(c)] = fn(c, font[size_t(c)]);
  };
  switch (number) {
    case 1:  // heavy bold; baseline row 10
      eachStyled([&](int c, const Glyph& g) {
        std::optional<Glyph> bold = FromX(*x, c, 10);
        if (!bold) return BoldTowardCentre(g);
        // The face sits in columns 1-7; moved left, its letters keep column 7
        // blank, all but A (which fills all 8) and the wide m, w, M and W.
        if (c == 'm' || c == 'w' || c == 'M' || c == 'W') return *bold;
        for (int r = 0; r < kRows; ++r)
          if (Pixel(*bold, r, 0)) return *bold;
        return ShiftCols(*bold, -1);
      });
      for (const DrawnGlyph& d : BoldOverrides()) font[d.code] = FromArt(d.top, d.rows);
      ComposeBoldAccented(font);
      break;
    case 2:  // light script; baseline row 11
      eachStyled([](int c, const Glyph& g) {
        Glyph out = g;
        if (IsLower(c) || IsAccented(c)) out = LengthenDescender(LengthenDescender(out, 11), 11);
        return Slant(out, 11);
      });
      for (const DrawnGlyph& d : ScriptCapitals()) font[d.code] = FromArt(d.top, d.rows);
      for (const DrawnGlyph& d : ScriptOverrides()) font[d.code] = FromArt(d.top, d.rows);
      break;
    case 3:  // italic; baseline row 10
      eachStyled([&](int c, const Glyph& g) {
        std::optional<Glyph> oblique = FromX(*x, c, 10);
        Glyph out = oblique ? *oblique : g;
        if (IsLetter(c) || IsAccented(c)) out = LengthenDescender(out, 10);
        return EmboldenRight(oblique ? out : Slant(out, 10), 7);
      });
      for (const DrawnGlyph& d : ItalicOverrides()) font[d.code] = FromArt(d.top, d.rows);
      break;
    case 4:  // serif roman; baseline row 10 after moving up one row
      eachStyled([](int c, const Glyph& g) {
        Glyph out = g;
        if (IsLetter(c) || IsAccented(c)) out = LengthenDescender(out, 10);
        if (IsLetter(c)) out = AddSerifs(out, {1, 4}, {10, 13}, IsLower(c));
        return out;
      });
      break;
    case 5:  // block capitals on both cases
      for (const DrawnGlyph& d : BlockCapitals()) {
        font[d.code] = FromArt(d.top, d.rows);
        if (d.code >= 'A' && d.code <= 'Z') font[size_t(d.code - 'A' + 'a')] = font[d.code];
      }
      break;
    case 6:  // rounded; baseline row 11
      eachStyled([](int c, const Glyph& g) {
        Glyph out = g;
        if (IsLower(c) || IsAccented(c)) out = LengthenDescender(out, 11);
        return RoundCorners(out);
      });
      for (int c = 'A'; c <= 'Z'; ++c) font[size_t(c)] = StretchUp(font[size_t(c - 'A' + 'a')], 11, 1);
      for (const DrawnGlyph& d : RoundedCapitalOverrides()) font[d.code] = FromArt(d.top, d.rows);
      for (int c = 0x80; c <= 0xA5; ++c)
        if (int lower = AccentedLowerOf(c); lower >= 0) font[size_t(c)] = StretchUp(font[size_t(lower)], 11, 1);
      break;
    case 7:  // PC text font as it is
      break;
  }

  // Box drawing, blocks and the blank cells follow one rule in every font.
  for (int c = 0xB3; c <= 0xDA; ++c) font[size_t(c)] = BoxGlyph(c, number == 7);
  for (int c = 0xB0; c <= 0xB2; ++c) font[size_t(c)] = pc.Lookup(kCp437[c]).value_or(Glyph{});
  const int half = (number == 5 || number == 6) ? 7 : 8;  // first row of the lower half
  Glyph full{}, lower{}, left{}, right{}, upper{};
  FillRect(full, 0, 15, 0, 7);
  FillRect(lower, half, 15, 0, 7);
  FillRect(left, 0, 15, 0, 3);
  FillRect(right, 0, 15, 4, 7);
  FillRect(upper, 0, half - 1, 0, 7);
  font[0xDB] = full;
  font[0xDC] = lower;
  font[0xDD] = left;
  font[0xDE] = right;
  font[0xDF] = upper;
  font[0x00] = font[0x20] = font[0xFF] = Glyph{};
  DropTail(font, ',', '.');
  DropTail(font, ';', ':');
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "/usr/share/consolefonts", xdir = "/usr/share/fonts/X11/misc", output;
  const char* usage = "usage: fontgen [--fonts DIR] [--xfonts DIR] OUTPUT.cpp\n";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fonts" && i + 1 < argc)
      dir = argv[++i];
    else if (arg == "--xfonts" && i + 1 < argc)
      xdir = argv[++i];
    else if (output.empty() && arg[0] != '-')
      output = arg;
    else {
      std::cerr << usage;
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << usage;
    return 2;
  }

  try {
    std::set<std::string> used;
    const Family vga16(dir, "VGA16", used), vga14(dir, "VGA14", used, {"Lat15", "Uni2", "FullGreek"});
    const Family fixed13(dir, "Fixed13", used), fixed14(dir, "Fixed14", used);
    std::vector<Font> fonts;
    const PcfFont cleanBold = PcfFont::Load(xdir + "/clB8x13.pcf.gz");
    const PcfFont oblique = PcfFont::Load(xdir + "/7x13O.pcf.gz");
    used.insert(cleanBold.path());
    used.insert(oblique.path());
    fonts.push_back(BuildFont(1, vga14, vga16, 0, &cleanBold));
    fonts.push_back(BuildFont(2, fixed14, vga16, 0, nullptr));
    fonts.push_back(BuildFont(3, fixed13, vga16, 0, &oblique));
    fonts.push_back(BuildFont(4, fixed14, vga16, -1, nullptr));
    fonts.push_back(BuildFont(5, vga16, vga16, 0, nullptr));
    fonts.push_back(BuildFont(6, vga16, vga16, 0, nullptr));
    fonts.push_back(BuildFont(7, vga16, vga16, 0, nullptr));

    std::ostringstream out;
    out << "// Generated by tools/fontgen; do not edit. Regenerate with\n"
           "//   build-dir/tools/fontgen/fontgen program/graphics/fonts/font_data.cpp\n"
           "// (the sources are read from /usr/share/consolefonts and\n"
           "// /usr/share/fonts/X11/misc; --fonts and --xfonts name other folders),\n"
           "// from the repository root, after building the `fontgen` target.\n"
           "// Sources: the Debian console-setup-linux console fonts and the X11\n"
           "// bitmap fonts listed in program/graphics/fonts/NOTICE; styles 1-6 are derived\n"
           "// from them by fontgen.\n"
           "#include \"program/graphics/fonts/fonts.h\"\n\n"
           "const uint8_t FontData[kFontCount][kFontBytes] = {\n";
    char buf[16];
    for (size_t f = 0; f < fonts.size(); ++f) {
      out << "  {  // font " << f + 1 << "\n";
      for (int c = 0; c < 256; ++c) {
        out << "    ";
        for (int r = 0; r < kRows; ++r) {
          std::snprintf(buf, sizeof buf, "0x%02X,", fonts[f][size_t(c)][size_t(r)]);
          out << buf << (r + 1 < kRows ? " " : "");
        }
        std::snprintf(buf, sizeof buf, "  // %02Xh", c);
        out << buf;
        if (c > 0x20 && c < 0x7F) out << " '" << char(c) << "'";
        out << "\n";
      }
      out << "  },\n";
    }
    out << "};\n";
    std::ofstream file(output, std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error("cannot write " + output);
    for (const std::string& path : used) std::cerr << "used " << path << "\n";
  } catch (const std::exception& e) {
    std::cerr << "fontgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
