// Line records: one screen line of 80 scrambled bytes, no header, no line end.
// Record n of a file is bytes 80n to 80n + 79.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

constexpr uint16_t kLineWidth = 80;

// The key byte of position 1 of every scrambled string (line records, menu
// lines and the index's titles and authors). Position k has key
// kScrambleStart + k - 1 (8-bit).
constexpr uint8_t kScrambleStart = 0x5C;

// XORs character i with the key byte of position i; its own inverse.
void ScrambleString(CountedString& s);
// Appends spaces while the length is below width (255 at the most).
void PadToWidth(CountedString& s, int16_t width);
// Prepends 39 - L div 2 spaces when L <= 77, then pads to 80.
void CentreLine(CountedString& s);
