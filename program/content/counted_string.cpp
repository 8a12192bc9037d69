/*
 * Builds, joins, cuts and compares counted strings. Growth goes through AppendChar or the same
 * limit of 255, because the one-byte length would wrap to 0 beyond it.
 */
#include "program/content/counted_string.h"

CountedString MakeString(const char* text) {
  CountedString s{};
  while (text[s.length] != 0 && s.length < 255) {
    s.chars[s.length] = static_cast<uint8_t>(text[s.length]);
    s.length++;
  }
  return s;
}

void AppendChar(CountedString& s, uint8_t c) {
  if (s.length < 255) s.chars[s.length++] = c;
}

void AppendString(CountedString& s, const CountedString& t) {
  for (int i = 0; i < t.length; i++) AppendChar(s, t.chars[i]);
}

CountedString CopyString(const CountedString& s, int first, int count) {
  CountedString r{};
  // A start below 1 moves to 1 without shortening count, so first 0 with count 3 gives characters
  // 1 to 3.
  if (first < 1) first = 1;
  for (int i = first; i < first + count && i <= s.length; i++) AppendChar(r, s.chars[i - 1]);
  return r;
}

bool SameString(const CountedString& a, const CountedString& b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; i++)
    if (a.chars[i] != b.chars[i]) return false;
  return true;
}

CText ToCText(const CountedString& s) {
  CText text;
  // At most 255 of the 256 zeroed places are filled, so a closing zero remains.
  for (int i = 0; i < s.length; i++) text.chars[i] = static_cast<char>(s.chars[i]);
  return text;
}
