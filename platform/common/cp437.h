// Code page 437: the PC's character set, to and from Unicode.
#pragma once
#include <cstdint>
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

}  // namespace cp437
