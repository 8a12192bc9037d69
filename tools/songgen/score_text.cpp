// The score's text: comments, tokens, numbers, notes.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/songgen/score.h"

namespace songgen {

// A '#' opens a comment only at the start of a line or after a space or tab, so the sharp in "C#4"
// survives.
std::string StripComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); i++)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  return line;
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

// The whole token has to be a number: "12x" uses 2 of its 3 characters and is refused. When stoi
// throws, used goes back to 0, which can't equal the size of a non-empty text, so both failures
// end in the same error.
int ParseInt(const std::string& text, int line, const std::string& what) {
  if (text.empty()) throw ScoreError(line, "missing " + what);
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used != text.size()) throw ScoreError(line, "bad " + what + " '" + text + "'");
  return value;
}

double ParseNumber(const std::string& text, int line, const std::string& what) {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    used = 0;
  }
  if (text.empty() || used != text.size() || !std::isfinite(value))
    throw ScoreError(line, "bad " + what + " '" + text + "'");
  return value;
}

std::optional<int> ParsePitch(const std::string& text) {
  // Semitones above C. Octaves start at C, so A and B sit at 9 and 11, above G.
  static const int kBase[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
  int pitch = kBase[text[0] - 'A'];
  size_t i = 1;
  if (text[i] == '#')
    pitch++, i++;
  else if (text[i] == 'b')
    pitch--, i++;
  // Exactly one octave digit must be left. "C#4" gives 0 + 1 + 48 = 49; "Cb0" gives -1, which
  // XmNote rejects.
  if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  return pitch + 12 * (text[i] - '0');
}

// Shifts by one because 0 in a cell means no note.
uint8_t XmNote(int pitch, int line) {
  if (pitch < 0 || pitch > 95) throw ScoreError(line, "note out of range C0..B7");
  return static_cast<uint8_t>(pitch + 1);
}

uint8_t PanByte(int pan) {
  pan = std::clamp(pan, -100, 100);
  // -100 gives 0 and 0 gives 128; 100 gives 256, which the outer clamp brings down to 255.
  return static_cast<uint8_t>(std::clamp(128 + pan * 128 / 100, 0, 255));
}

}  // namespace songgen
