// Source text to code page 437 (text.cpp): a file's texts encoded with
// their markup, every fault of a line gathered, and each kind of fault told
// once a file with its count and first place.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// The text of code page 437 nearest to a character it lacks (curly quotes,
// dashes, the ellipsis, spaces of other widths, (c), TM, Latin-1's letters
// the PC has not): its bytes ("" drops the character), or null when there
// is none (near_text.cpp).
const char* NearText(char32_t c);

// What encoding one file's texts met.
struct TextFaults {
  std::string file;     // as messages name it
  bool strict = false;  // a character written as its near text is an error
  struct Seen {
    size_t count = 0;
    long line = 0, column = 0;  // the first
    void Add(long atLine, long atColumn) {
      if (count++ == 0) line = atLine, column = atColumn;
    }
  };
  std::map<char32_t, Seen> nearText, missing;  // by character
  std::map<std::string, Seen> markup;          // unknown markup, by what was written
  Seen tabs;
  // Appends a message for each kind of fault: errors, and warnings (notes).
  void Report(std::vector<std::string>& errors, std::vector<std::string>& notes) const;
  bool Failed() const;
};

// How a text is read.
struct TextForm {
  bool markup = true;  // {1} to {7}, {xHH} and {{ (plain text has none)
  bool cp437 = false;  // the text is code page 437's bytes, not UTF-8
  bool tabs = false;   // a tab goes on to the next multiple of 8 cells
};

// One line of a file as code page 437 bytes; line and firstColumn (from 1)
// are where it starts. A character that cannot be written is left out and
// counted in faults; nothing is thrown.
Bytes EncodeText(std::string_view text, long line, long firstColumn, const TextForm& form, TextFaults& faults);
// The place of the first byte of bytes that is not UTF-8 (line and column
// from 1): false when all of it is.
bool FindNotUtf8(const Bytes& bytes, long& line, long& column);

}  // namespace qmpack
