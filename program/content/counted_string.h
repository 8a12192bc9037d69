// A string of 0 to 255 characters: one length byte, then the characters.
// Character i (1-based) is chars[i - 1]. Growing past 255 cuts at 255.
#pragma once
#include <cstddef>
#include <cstdint>

struct CountedString {
  uint8_t length;
  uint8_t chars[255];
};

// The string of a C text (cut at 255 characters).
CountedString MakeString(const char* text);
// Appends one character; a full string stays as it is.
void AppendChar(CountedString& s, uint8_t c);
// Appends the characters of t, as many as fit.
void AppendString(CountedString& s, const CountedString& t);
// Characters first to first + count - 1 (1-based) of s; a range past the end
// gives what lies inside.
CountedString CopyString(const CountedString& s, int first, int count);
bool SameString(const CountedString& a, const CountedString& b);
// A string as the zero-ended C text the DOS calls take (file names).
struct CText {
  char chars[256] = {};
};
CText ToCText(const CountedString& s);
