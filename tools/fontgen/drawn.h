// Glyphs drawn by hand for the styles no source font comes close to.
#pragma once
#include <string>
#include <vector>

struct DrawnGlyph {
  unsigned char code;
  int top;                        // cell row of the first string
  std::vector<std::string> rows;  // 8 characters each, '#' = set
};

// Square block capitals with 3-pixel stems filling all 8 columns, rows 1-11,
// and matching digits.
const std::vector<DrawnGlyph>& BlockCapitals();
// Light script capitals with curled entry strokes, rows 2-11.
const std::vector<DrawnGlyph>& ScriptCapitals();
// Heavy bold letters drawn here where the source face is ambiguous.
const std::vector<DrawnGlyph>& BoldOverrides();
// Script lower-case letters drawn here where the slanted source is ambiguous.
const std::vector<DrawnGlyph>& ScriptOverrides();
// Italic glyphs drawn here where the oblique source is ambiguous.
const std::vector<DrawnGlyph>& ItalicOverrides();
// Rounded capitals (tall lower-case forms) that stretching cannot draw.
const std::vector<DrawnGlyph>& RoundedCapitalOverrides();
