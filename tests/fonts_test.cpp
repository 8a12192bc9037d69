// Properties of the seven built-in bitmap fonts, checked on FontData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "program/graphics/fonts/fonts.h"

namespace {

bool Px(int font, int code, int row, int col) { return (FontData[font - 1][code * 16 + row] >> (7 - col)) & 1; }
uint8_t Row(int font, int code, int row) { return FontData[font - 1][code * 16 + row]; }

std::vector<int> Letters() {
  std::vector<int> v;
  for (int c = 'A'; c <= 'Z'; ++c) v.push_back(c);
  for (int c = 'a'; c <= 'z'; ++c) v.push_back(c);
  return v;
}

int FirstRow(int font, int code) {
  for (int r = 0; r < 16; ++r)
    if (Row(font, code, r)) return r;
  return -1;
}
int LastRow(int font, int code) {
  for (int r = 15; r >= 0; --r)
    if (Row(font, code, r)) return r;
  return -1;
}
bool UsesColumn(int font, int code, int col) {
  for (int r = 0; r < 16; ++r)
    if (Px(font, code, r, col)) return true;
  return false;
}
// Longest run of set pixels in one row.
int LongestRun(int font, int code, int row) {
  int best = 0, run = 0;
  for (int c = 0; c < 8; ++c) {
    run = Px(font, code, row, c) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}
bool Has2x2Block(int font, int code) {
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 7; ++c)
      if (Px(font, code, r, c) && Px(font, code, r, c + 1) && Px(font, code, r + 1, c) && Px(font, code, r + 1, c + 1))
        return true;
  return false;
}

struct FontSpec {
  int font;
  int h_top, h_bottom;  // rows of the letter H
  int lowest;           // lowest row used by any letter
  int upper_half_rows;  // DFh fills rows 0 .. upper_half_rows-1
  bool thick_boxes;     // double box lines drawn as solid bars
};
constexpr FontSpec kSpecs[] = {
    {1, 2, 10, 12, 8, false}, {2, 2, 11, 15, 8, false}, {3, 2, 10, 13, 8, false}, {4, 1, 10, 13, 8, false},
    {5, 1, 11, 13, 7, false}, {6, 1, 11, 15, 7, false}, {7, 2, 11, 14, 8, true},
};

class EveryFont : public ::testing::TestWithParam<FontSpec> {};

TEST_P(EveryFont, LetterMetrics) {
  const FontSpec s = GetParam();
  EXPECT_EQ(FirstRow(s.font, 'H'), s.h_top);
  EXPECT_EQ(LastRow(s.font, 'H'), s.h_bottom);
  int lowest = -1;
  for (int c : Letters()) {
    EXPECT_GE(FirstRow(s.font, c), 0) << "letter " << char(c) << " is blank";
    lowest = std::max(lowest, LastRow(s.font, c));
  }
  EXPECT_EQ(lowest, s.lowest);
}

TEST_P(EveryFont, LettersAndDigitsAreDistinct) {
  const FontSpec s = GetParam();
  auto glyph = [&](int c) { return std::string(reinterpret_cast<const char*>(&FontData[s.font - 1][c * 16]), 16); };
  for (auto [first, last] : {std::pair{'A', 'Z'}, std::pair{'a', 'z'}, std::pair{'0', '9'}}) {
    std::set<std::string> seen;
    for (int c = first; c <= last; ++c) EXPECT_TRUE(seen.insert(glyph(c)).second) << "duplicate " << char(c);
  }
}

TEST_P(EveryFont, BlankCells) {
  const FontSpec s = GetParam();
  for (int code : {0x00, 0x20, 0xFF})
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Row(s.font, code, r), 0) << "code " << code << " row " << r;
}

TEST_P(EveryFont, UpperHalfBlock) {
  const FontSpec s = GetParam();
  for (int r = 0; r < 16; ++r) EXPECT_EQ(Row(s.font, 0xDF, r), r < s.upper_half_rows ? 0xFF : 0x00) << "row " << r;
}

TEST_P(EveryFont, DoubleHorizontalLine) {
  const FontSpec s = GetParam();
  for (int r = 0; r < 16; ++r) {
    const bool set = s.thick_boxes ? (r >= 6 && r <= 8) : (r == 5 || r == 7);
    EXPECT_EQ(Row(s.font, 0xCD, r), set ? 0xFF : 0x00) << "row " << r;
  }
}

// Arms (up, down, left, right) of B3h..DAh in code page 437: 0 none,
// 1 single, 2 double.
struct Arms {
  int up, down, left, right;
};
const Arms kArms[] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};

// Where a box line crosses the cell's edge, so that neighbouring cells join:
// the set rows in an edge column, or the set columns in an edge row.
std::vector<int> EdgeRows(int font, int code, int col) {
  std::vector<int> v;
  for (int r = 0; r < 16; ++r)
    if (Px(font, code, r, col)) v.push_back(r);
  return v;
}
std::vector<int> EdgeCols(int font, int code, int row) {
  std::vector<int> v;
  for (int c = 0; c < 8; ++c)
    if (Px(font, code, row, c)) v.push_back(c);
  return v;
}

TEST_P(EveryFont, BoxLinesMeetAtCellEdges) {
  const FontSpec s = GetParam();
  const std::vector<int> none, h_single{7}, v_single{3, 4};
  const std::vector<int> h_double = s.thick_boxes ? std::vector<int>{6, 7, 8} : std::vector<int>{5, 7};
  const std::vector<int> v_double = s.thick_boxes ? std::vector<int>{2, 3, 4, 5} : std::vector<int>{2, 5};
  auto horizontal = [&](int t) { return t == 0 ? none : t == 1 ? h_single : h_double; };
  auto vertical = [&](int t) { return t == 0 ? none : t == 1 ? v_single : v_double; };
  for (int code = 0xB3; code <= 0xDA; ++code) {
    const Arms a = kArms[code - 0xB3];
    SCOPED_TRACE(testing::Message() << "code " << std::hex << code);
    EXPECT_EQ(EdgeRows(s.font, code, 0), horizontal(a.left));
    EXPECT_EQ(EdgeRows(s.font, code, 7), horizontal(a.right));
    EXPECT_EQ(EdgeCols(s.font, code, 0), vertical(a.up));
    EXPECT_EQ(EdgeCols(s.font, code, 15), vertical(a.down));
  }
}

// Legibility: the checks a reader's eye makes. A counter pixel is a clear
// pixel with ink to its left and right in its row and ink above or below it
// in its column: the hole of o and e, the gap under the arch of n, above the
// bowl of u.
int CounterPixels(int font, int code) {
  int n = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 1; c < 7; ++c) {
      if (Px(font, code, r, c)) continue;
      auto ink_along = [&](int dr, int dc) {
        for (int rr = r + dr, cc = c + dc; rr >= 0 && rr < 16 && cc >= 0 && cc < 8; rr += dr, cc += dc)
          if (Px(font, code, rr, cc)) return true;
        return false;
      };
      if (ink_along(0, -1) && ink_along(0, 1) && (ink_along(-1, 0) || ink_along(1, 0))) ++n;
    }
  return n;
}

// Pixels that differ between two strings of glyphs laid side by side, the
// second moved right by `shift` pixels.
int Distance(int font, const std::string& a, const std::string& b, int shift = 0) {
  auto pixel = [&](const std::string& s, int r, int x) {
    if (x < 0 || x / 8 >= int(s.size())) return false;
    return Px(font, static_cast<unsigned char>(s[size_t(x / 8)]), r, x % 8);
  };
  const int width = 8 * int(std::max(a.size(), b.size())) + shift;
  int d = 0;
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < width; ++x) d += pixel(a, r, x) != pixel(b, r, x - shift);
  return d;
}

struct Confusable {
  const char* a;
  const char* b;
  int shift;
};
// Pairs readers confuse; rn against m centred over the two cells.
constexpr Confusable kConfusables[] = {
    {"n", "m", 0}, {"n", "u", 0}, {"u", "v", 0}, {"o", "a", 0}, {"e", "c", 0}, {"h", "b", 0},
    {"l", "1", 0}, {"l", "I", 0}, {"1", "I", 0}, {"O", "0", 0}, {"O", "D", 0}, {"O", "Q", 0},
    {"0", "D", 0}, {"0", "Q", 0}, {"D", "Q", 0}, {"+", "*", 0}, {"%", "x", 0}, {"rn", "m", 4},
};
// The smallest distance a pair may have in the fonts drawn for this reader:
// the plain PC text font's own smallest (its e and c, 5 pixels apart) is the
// floor. The PC font itself (whose l and I differ by one pixel) and the
// serif font are left as their sources draw them.
constexpr int kMinConfusableDistance = 5;
bool HeldToTheFloor(int font) { return font != 4 && font != 7; }

TEST_P(EveryFont, LettersShowTheirCounters) {
  const FontSpec s = GetParam();
  // Font 5 shows capitals for both cases: its E has no counter.
  const std::string letters = s.font == 5 ? "ABDHNOPQU" : "abdehnopqu";
  for (char c : letters) EXPECT_GE(CounterPixels(s.font, c), 2) << c;
}

TEST_P(EveryFont, ConfusablePairsDiffer) {
  const FontSpec s = GetParam();
  int smallest = 1 << 20;
  std::string which;
  for (const Confusable& p : kConfusables) {
    const int d = Distance(s.font, p.a, p.b, p.shift);
    if (HeldToTheFloor(s.font)) {
      EXPECT_GE(d, kMinConfusableDistance) << p.a << "/" << p.b;
    }
    if (d < smallest) {
      smallest = d;
      which = std::string(p.a) + "/" + p.b;
    }
  }
  RecordProperty("smallest_confusable_distance", smallest);
  std::printf("font %d: smallest confusable distance %d (%s)\n", s.font, smallest, which.c_str());
}

TEST_P(EveryFont, CommaAndSemicolonReachBelowStopAndColon) {
  const FontSpec s = GetParam();
  EXPECT_GT(LastRow(s.font, ','), LastRow(s.font, '.'));
  EXPECT_GT(LastRow(s.font, ';'), LastRow(s.font, ':'));
}

INSTANTIATE_TEST_SUITE_P(Fonts, EveryFont, ::testing::ValuesIn(kSpecs),
                         [](const auto& test) { return "Font" + std::to_string(test.param.font); });

TEST(Font1HeavyBold, FiveLettersUseTheLastColumn) {
  int wide = 0;
  for (int c : Letters()) wide += UsesColumn(1, c, 7);
  EXPECT_EQ(wide, 5);
}

TEST(Font1HeavyBold, BoldStemsAroundOpenCounters) {
  // Two stems of 2 pixels with a 3-pixel counter between them: heavier
  // strokes would close the counter in 7 columns.
  EXPECT_EQ(Row(1, 'H', 3), 0b11000110);
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(Row(1, 'n', r), 0b11000110) << "row " << r;
  for (int r = 4; r <= 8; ++r) EXPECT_EQ(LongestRun(1, 'I', r), 2) << "row " << r;
}

// Font 1's accented letters: code, base letter (0: the dotless i) and accent
// (' acute, ` grave, ^ circumflex, : diaeresis, ~ tilde, o ring, , cedilla).
struct Accented {
  int code, base;
  char accent;
};
constexpr Accented kFont1Accented[] = {
    {0x80, 'C', ','}, {0x81, 'u', ':'},  {0x82, 'e', '\''}, {0x83, 'a', '^'},  {0x84, 'a', ':'},  {0x85, 'a', '`'},
    {0x86, 'a', 'o'}, {0x87, 'c', ','},  {0x88, 'e', '^'},  {0x89, 'e', ':'},  {0x8A, 'e', '`'},  {0x8B, 0, ':'},
    {0x8C, 0, '^'},   {0x8D, 0, '`'},    {0x8E, 'A', ':'},  {0x8F, 'A', 'o'},  {0x90, 'E', '\''}, {0x93, 'o', '^'},
    {0x94, 'o', ':'}, {0x95, 'o', '`'},  {0x96, 'u', '^'},  {0x97, 'u', '`'},  {0x98, 'y', ':'},  {0x99, 'O', ':'},
    {0x9A, 'U', ':'}, {0xA0, 'a', '\''}, {0xA1, 0, '\''},   {0xA2, 'o', '\''}, {0xA3, 'u', '\''}, {0xA4, 'n', '~'},
    {0xA5, 'N', '~'},
};

// The runs of set pixels in a row: (first column, length).
std::vector<std::pair<int, int>> Runs(int font, int code, int row) {
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < 8; ++c) {
    if (!Px(font, code, row, c)) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == c) {
      runs.back().second++;
    } else {
      runs.push_back({c, 1});
    }
  }
  return runs;
}

TEST(Font1HeavyBold, AccentedLettersAreItsLettersUnderClearAccents) {
  for (const Accented& a : kFont1Accented) {
    SCOPED_TRACE(std::to_string(a.code) + " " + a.accent);
    const bool capital = a.base >= 'A' && a.base <= 'Z';
    const int base = a.base ? a.base : 'i';
    // The letter is the font's own: a lower-case one as it is (the i without
    // its dot), a capital a row shorter from row 3; a cedilla hangs below
    // the whole letter.
    std::vector<uint8_t> body, letter;
    if (a.accent == ',') {
      for (int r = 0; r <= 10; ++r) EXPECT_EQ(Row(1, a.code, r), Row(1, base, r)) << "row " << r;
      EXPECT_GT(LastRow(1, a.code), LastRow(1, base));
      EXPECT_LE(LastRow(1, a.code), 12);
      continue;
    }
    const int bodyTop = capital ? 3 : 4;
    for (int r = bodyTop; r < 16; ++r) body.push_back(Row(1, a.code, r));
    for (int r = capital ? 2 : 4; r < 16; ++r) letter.push_back(Row(1, base, r));
    if (capital) {
      bool oneRowLess = false;
      for (size_t skip = 0; skip < letter.size() && !oneRowLess; ++skip) {
        std::vector<uint8_t> shorter = letter;
        shorter.erase(shorter.begin() + static_cast<long>(skip));
        oneRowLess = shorter == body;
      }
      EXPECT_TRUE(oneRowLess);
    } else {
      EXPECT_EQ(body, letter);
    }
    // The accent, on the rows above, with a blank row between it and the
    // letter (a ring sits on a capital's apex).
    std::vector<int> rows;
    for (int r = 0; r < bodyTop; ++r)
      if (Row(1, a.code, r)) rows.push_back(r);
    ASSERT_FALSE(rows.empty());
    if (!(capital && a.accent == 'o')) {
      EXPECT_EQ(Row(1, a.code, bodyTop - 1), 0);
    }
    switch (a.accent) {
      case ':':  // two dots 2 pixels wide and 2 apart on every row: never a bar
        for (int r : rows) {
          auto runs = Runs(1, a.code, r);
          ASSERT_EQ(runs.size(), 2u) << "row " << r;
          EXPECT_GE(runs[0].second, 2);
          EXPECT_GE(runs[1].second, 2);
          EXPECT_GE(runs[1].first - (runs[0].first + runs[0].second), 2);
        }
        break;
      case '~':  // a wave over two rows, neither of them one run
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NE(Row(1, a.code, rows[0]), Row(1, a.code, rows[1]));
        for (int r : rows) EXPECT_GE(Runs(1, a.code, r).size(), 2u) << "row " << r;
        break;
      case '\'':  // leans right: the top row further right than the one below
      case '`':
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(Runs(1, a.code, rows[0]).size(), 1u);
        EXPECT_EQ(a.accent == '\'', Runs(1, a.code, rows[0])[0].first > Runs(1, a.code, rows[1])[0].first);
        EXPECT_EQ(a.accent == '`', Runs(1, a.code, rows[0])[0].first < Runs(1, a.code, rows[1])[0].first);
        break;
      case '^':  // a peak over two legs
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(Runs(1, a.code, rows[0]).size(), 1u);
        EXPECT_EQ(Runs(1, a.code, rows[1]).size(), 2u);
        break;
      case 'o':  // a ring with a hole
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Runs(1, a.code, rows[1]).size(), 2u);
        break;
    }
  }
}

TEST(Font1HeavyBold, ApostrophePoundAndHalfAreDrawnForTheFace) {
  // The apostrophe stands upright (the face's leans like an acute accent).
  const int top = FirstRow(1, '\'');
  EXPECT_EQ(Row(1, '\'', top), Row(1, '\'', top + 1));
  EXPECT_EQ(LongestRun(1, '\'', top), 2);
  // The pound sign: a cross-bar and a foot in the face's 2-pixel strokes,
  // no blob of 3 x 3 pixels.
  bool bar = false;
  for (int r = 5; r <= 7; ++r) bar = bar || LongestRun(1, 0x9C, r) >= 5;
  EXPECT_TRUE(bar);
  EXPECT_GE(LongestRun(1, 0x9C, LastRow(1, 0x9C)), 6);
  // The half: a 1, a stroke and a 2 in fine lines, from the top right to the
  // bottom left, none of them thickened into a block.
  EXPECT_FALSE(Has2x2Block(1, 0xAB));
  for (int code : {0x9C, 0xAB})
    for (int r = 0; r + 2 < 16; ++r)
      for (int c = 0; c + 2 < 8; ++c) {
        int set = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) set += Px(1, code, r + i, c + j);
        EXPECT_LT(set, 9) << code << " at " << r << "," << c;
      }
  EXPECT_GE(LastRow(1, 0xAB) - FirstRow(1, 0xAB), 8);
  EXPECT_TRUE(Px(1, 0xAB, FirstRow(1, 0xAB), 6));       // the stroke's top, right
  EXPECT_GE(LongestRun(1, 0xAB, LastRow(1, 0xAB)), 3);  // the 2's foot
}

TEST(Font2Script, LightStrokes) {
  for (int c : Letters()) EXPECT_FALSE(Has2x2Block(2, c)) << char(c);
}

// Mean column of the set pixels in rows [r0, r1] of a glyph.
double MeanColumn(int font, int code, int r0, int r1) {
  double sum = 0;
  int n = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = 0; c < 8; ++c)
      if (Px(font, code, r, c)) {
        sum += c;
        ++n;
      }
  return n ? sum / n : -1;
}

TEST(Font3Italic, SlantsToTheRight) {
  for (int c : {'H', 'I', 'd', 'N', 'T'}) EXPECT_GT(MeanColumn(3, c, 2, 4), MeanColumn(3, c, 8, 10) + 0.9) << char(c);
}

TEST(Font4Serif, OnePixelStemsEndInSerifs) {
  // H: stems one pixel wide, widened by serifs on the top and bottom rows.
  for (int r = 2; r <= 9; ++r) EXPECT_LE(LongestRun(4, 'H', r), r == 5 || r == 6 ? 8 : 1) << "row " << r;
  for (int r : {1, 10}) EXPECT_EQ(LongestRun(4, 'H', r), 3) << "row " << r;
  for (int c : {'I', 'T', 'n', 'p'}) EXPECT_GE(LongestRun(4, c, LastRow(4, c)), 3) << char(c);
}

TEST(Font5Block, CapitalsOnBothCasesFillingTheCell) {
  for (int c = 'A'; c <= 'Z'; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Row(5, c, r), Row(5, c + 32, r)) << char(c) << " row " << r;
  for (int c : Letters()) {
    EXPECT_TRUE(UsesColumn(5, c, 0)) << char(c);
    EXPECT_TRUE(UsesColumn(5, c, 7)) << char(c);
  }
  EXPECT_EQ(Row(5, 'H', 1), 0b11100111);
}

TEST(Font6Rounded, CapitalsAreTallLowerCase) {
  for (int c = 'A'; c <= 'Z'; ++c) {
    EXPECT_EQ(FirstRow(6, c), 1) << char(c);
    // The foot and any descender are those of the lower-case letter.
    for (int r = 11; r < 16; ++r) EXPECT_EQ(Row(6, c, r), Row(6, c + 32, r)) << char(c) << " row " << r;
  }
  EXPECT_GT(FirstRow(6, 'o'), FirstRow(6, 'O'));
}

TEST(Font6Rounded, BowlsHaveNoSquareCorners) {
  for (int c : {'o', 'O', 'c', 'e'}) {
    const int top = FirstRow(6, c);
    EXPECT_FALSE(Px(6, c, top, 0)) << char(c);
  }
}

TEST(Font7Text, LettersLeaveTheLastColumnBlank) {
  for (int c : Letters()) EXPECT_FALSE(UsesColumn(7, c, 7)) << char(c);
}

TEST(Font7Text, LinesOfTextStaySeparate) {
  // At a 16-pixel line pitch the bottom row of text is empty, and letters
  // and digits keep two rows clear above them.
  for (int c = 0x21; c < 0x7F; ++c) EXPECT_EQ(Row(7, c, 15), 0) << char(c);
  for (int c = '0'; c <= 'z'; ++c) {
    if (!std::isalnum(c)) continue;
    EXPECT_EQ(Row(7, c, 0) | Row(7, c, 1), 0) << char(c);
  }
}

}  // namespace
