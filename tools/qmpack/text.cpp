// Source text: UTF-8 lines with a small markup for the bytes that are not
// characters. {1} to {7} are the font codes, {xHH} any byte by its hex value,
// {{ a literal brace.
#include <cctype>
#include <cstdio>

#include "backends/common/cp437.h"
#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

// Decodes one UTF-8 character at s[i]; advances i. Throws on bad UTF-8.
char32_t NextCharacter(const std::string& s, size_t& i, const std::string& where) {
  char32_t c = 0;
  size_t used = 0;
  // DecodeUtf8 fills c with the character and used with the bytes it took. On failure i still
  // points at the offending sequence, so the message can give its 1-based byte position.
  if (cp437::DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, c, used) != cp437::Utf8::kOk)
    throw InputError(where + ": invalid UTF-8 at byte " + std::to_string(i + 1));
  i += used;
  return c;
}

std::string Hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

Bytes Encode(const std::string& utf8, const std::string& where, bool markup, int firstColumn = 1) {
  Bytes out;
  size_t i = 0;
  // Starts one short because the loop adds 1 before it looks at each item, so the first item
  // reports firstColumn itself.
  int column = firstColumn - 1;
  while (i < utf8.size()) {
    column++;
    if (markup && utf8[i] == '{') {
      // Tested before the search for a closing brace, so "{{1}" gives the three literal characters
      // {1} and not font code 1. A lone } needs no doubling: it is encoded like other characters.
      if (i + 1 < utf8.size() && utf8[i + 1] == '{') {
        out.push_back('{');
        i += 2;
        continue;
      }
      size_t close = utf8.find('}', i);
      // Without a closing brace inside stays empty, matches neither form below and ends in the
      // throw, so close is a real position when i moves past it.
      std::string inside = close == std::string::npos ? "" : utf8.substr(i + 1, close - i - 1);
      if (inside.size() == 1 && inside[0] >= '1' && inside[0] <= '7') {
        out.push_back(static_cast<uint8_t>(inside[0] - '0'));
      } else if (inside.size() == 3 && inside[0] == 'x' && std::isxdigit(static_cast<unsigned char>(inside[1])) &&
                 std::isxdigit(static_cast<unsigned char>(inside[2]))) {
        // Both digits were checked above, so stoi cannot throw: {x1B} leaves "1B" here, which
        // becomes byte 27.
        out.push_back(static_cast<uint8_t>(std::stoi(inside.substr(1), nullptr, 16)));
      } else {
        throw InputError(where + ", column " + std::to_string(column) +
                         ": unknown markup (use {1} to {7}, {xHH} or {{ for a brace)");
      }
      i = close + 1;
      continue;
    }
    char32_t c = NextCharacter(utf8, i, where);
    int b = cp437::FromUnicode(c);
    if (b < 0)
      throw InputError(where + ", column " + std::to_string(column) + ": character " + Hex(c) +
                       " is not in code page 437");
    out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

std::string Decode(const Bytes& bytes, bool markup, bool trim = true) {
  size_t end = bytes.size();
  // Trailing spaces go only when markup and trim are both set. DecodeTitle clears trim, and
  // DecodePlain has markup off.
  if (markup && trim)
    while (end > 0 && bytes[end - 1] == ' ') end--;
  std::string out;
  for (size_t i = 0; i < end; i++) {
    uint8_t b = bytes[i];
    if (markup && b >= 1 && b <= 7) {
      out += '{';
      out += static_cast<char>('0' + b);
      // Does not depend on markup, so control bytes in plain text also come out as {xHH}. With
      // markup, 1 to 7 were taken above, leaving 0 and 8 to 31.
      out += '}';
    } else if (b < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "{x%02X}", b);
      out += buffer;
    } else if (markup && b == '{') {
      // Doubled so that Encode reads it back as a brace and not as the start of a code.
      out += "{{";
    } else {
      cp437::AppendUtf8(out, cp437::ToUnicode(b));
    }
  }
  return out;
}

}  // namespace

Bytes EncodeLine(const std::string& utf8, const std::string& where) { return Encode(utf8, where, true); }
std::string DecodeLine(const Bytes& bytes) { return Decode(bytes, true); }
Bytes EncodeTitle(const std::string& utf8, const std::string& where, int firstColumn) {
  return Encode(utf8, where, true, firstColumn);
}
std::string DecodeTitle(const Bytes& bytes) { return Decode(bytes, true, false); }
Bytes EncodePlain(const std::string& utf8, const std::string& where) { return Encode(utf8, where, false); }
std::string DecodePlain(const Bytes& bytes) { return Decode(bytes, false); }

}  // namespace qmpack
