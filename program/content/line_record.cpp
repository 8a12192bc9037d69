/*
 * Unscrambles strings and lays them out to the line width. Scrambling restarts its key for each
 * string, so a string must be processed whole.
 */
#include "program/content/line_record.h"

void ScrambleString(CountedString& s) {
  uint8_t key = kScrambleStart;
  for (int i = 0; i < s.length; i++) {
    s.chars[i] ^= key;
    key = static_cast<uint8_t>(key + 1);
  }
}

void PadToWidth(CountedString& s, int16_t width) {
  while (s.length < width && s.length < 255) AppendChar(s, ' ');
}

void CentreLine(CountedString& s) {
  int length = s.length;
  if (length <= 77) {
    // Length 12 gets 39 - 6 = 33 spaces; 77 gets one.
    int lead = 39 - length / 2;
    CountedString centred{};
    for (int i = 0; i < lead; i++) AppendChar(centred, ' ');
    AppendString(centred, s);
    s = centred;
  }
  PadToWidth(s, kLineWidth);
}
