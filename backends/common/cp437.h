// Code page 437: the PC's character set, to and from Unicode.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>

namespace cp437 {

// The Unicode character that byte b shows (0x00 to 0x1F as the PC's
// pictographs, 0x7F as the house).
char32_t ToUnicode(uint8_t b);
// The byte for a Unicode character among 0x20 to 0xFF (and U+2022 BULLET as
// F9h); -1 when code page 437 lacks it.
int FromUnicode(char32_t c);
// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);

// One UTF-8 character read from text[0..length).
enum class Utf8 {
  kOk,   // c and used are set
  kCut,  // the text ends inside the character (or is empty)
  kBad,  // a byte that cannot start or continue one, an overlong form, a
         // surrogate or a value past U+10FFFF; used is 1
};
Utf8 DecodeUtf8(const uint8_t* text, size_t length, char32_t& c, size_t& used);

}  // namespace cp437
