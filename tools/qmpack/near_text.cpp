// The characters editors type that code page 437 lacks, with the text of
// code page 437 nearest to each (text.h): what a word processor or a web
// page puts in for quotes, dashes, spaces and signs, and the accented
// capitals and letters of Latin-1 the PC does not have. Characters the PC
// has (é, ü, £, ½, box drawing, the no-break space FFh) are not here: they
// are written as themselves.
#include <algorithm>
#include <iterator>

#include "tools/qmpack/text.h"

namespace qmpack {

namespace {

struct NearEntry {
  char32_t c;
  const char* text;  // code page 437 bytes; "" drops the character
};

// In code point order (NearText searches it).
// clang-format off
const NearEntry kNear[] = {
    {0x00A9, "(c)"}, {0x00AD, ""}, {0x00AE, "(R)"}, {0x00AF, "-"}, {0x00B3, "3"}, {0x00B4, "'"}, {0x00B8, ","},
    {0x00B9, "1"}, {0x00BE, "3/4"}, {0x00C0, "A"}, {0x00C1, "A"}, {0x00C2, "A"}, {0x00C3, "A"}, {0x00C8, "E"},
    {0x00CA, "E"}, {0x00CB, "E"}, {0x00CC, "I"}, {0x00CD, "I"}, {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"},
    {0x00D2, "O"}, {0x00D3, "O"}, {0x00D4, "O"}, {0x00D5, "O"}, {0x00D7, "x"}, {0x00D8, "O"}, {0x00D9, "U"},
    {0x00DA, "U"}, {0x00DB, "U"}, {0x00DD, "Y"}, {0x00DE, "Th"}, {0x00E3, "a"}, {0x00F0, "d"}, {0x00F5, "o"},
    {0x00F8, "o"}, {0x00FD, "y"}, {0x00FE, "th"}, {0x0152, "OE"}, {0x0153, "oe"}, {0x0160, "S"}, {0x0161, "s"},
    {0x0178, "Y"}, {0x017D, "Z"}, {0x017E, "z"}, {0x02BC, "'"}, {0x02C6, "^"}, {0x02DC, "~"},
    {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "}, {0x2006, " "}, {0x2007, "\xFF"}, {0x2008, " "},
    {0x2009, " "}, {0x200A, " "}, {0x200B, ""}, {0x200C, ""}, {0x200D, ""}, {0x2010, "-"}, {0x2011, "-"},
    {0x2012, "-"}, {0x2013, "-"}, {0x2014, "--"}, {0x2015, "--"}, {0x2018, "'"}, {0x2019, "'"}, {0x201A, ","},
    {0x201B, "'"}, {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2020, "+"}, {0x2026, "..."},
    {0x202F, "\xFF"}, {0x2032, "'"}, {0x2033, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x2044, "/"}, {0x2060, ""},
    {0x20AC, "EUR"}, {0x2122, "TM"}, {0x2190, "<-"}, {0x2192, "->"}, {0x2212, "-"}, {0x2215, "/"}, {0x2217, "*"},
    {0x2260, "/="}, {0xFEFF, ""},
};
// clang-format on

}  // namespace

const char* NearText(char32_t c) {
  const NearEntry* end = std::end(kNear);
  const NearEntry* at =
      std::lower_bound(std::begin(kNear), end, c, [](const NearEntry& e, char32_t v) { return e.c < v; });
  return at != end && at->c == c ? at->text : nullptr;
}

}  // namespace qmpack
