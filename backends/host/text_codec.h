// The console's text between code page 437 and the terminal's UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "backends/common/cp437.h"

namespace host {

// Console output to the terminal: the DOS console's control bytes (bell,
// backspace, tab, line feed, carriage return) act as controls, every other
// byte shows its glyph.
inline std::string Cp437ToUtf8(const uint8_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; i++) {
    uint8_t b = text[i];
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13) {
      out += static_cast<char>(b);
    } else {
      cp437::AppendUtf8(out, cp437::ToUnicode(b));
    }
  }
  return out;
}

// Decodes one UTF-8 sequence from text[0..length): the code point and how
// many bytes it took; 0 when the sequence is cut off, and a malformed byte
// is taken alone as U+FFFD.
inline size_t DecodeUtf8(const uint8_t* text, size_t length, char32_t& c) {
  size_t used = 0;
  switch (cp437::DecodeUtf8(text, length, c, used)) {
    case cp437::Utf8::kOk: return used;
    case cp437::Utf8::kCut: return 0;
    case cp437::Utf8::kBad: break;
  }
  c = 0xFFFD;
  return 1;
}

// A typed character as the byte the PC's keyboard gives, -1 when it has none.
inline int TypedToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  return cp437::FromUnicode(c);
}

}  // namespace host
