// Source text: UTF-8 lines with a small markup for the bytes that are not
// characters. {1} to {7} are the font codes, {xHH} any byte by its hex value,
// {{ a literal brace (text.h).
#include "tools/qmpack/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "backends/common/cp437.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

namespace {

// Turns source text into code page 437 bytes and back. EncodeText walks a text once, taking
// markup, tabs and characters in turn, and notes what it cannot write in the caller's TextFaults
// instead of throwing. One TextFaults can gather the faults of many lines; Report then makes the
// messages and Failed tells whether there are errors among them. EncodeLine does both steps for a
// single text and throws the first error. Decode is the way back, shared by the three public
// decoders.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The markup at text[i] (a '{'): its byte into out (none for "{{"'s first
// half, which gives '{'); answers the characters it takes, 0 when it is not
// markup.
size_t Markup(std::string_view text, size_t i, Bytes& out) {
  // The length test comes before the characters are looked at, so markup cut off by the end of the
  // text answers 0 instead of reading past it.
  if (i + 1 < text.size() && text[i + 1] == '{') {
    out.push_back('{');
    return 2;
  }
  if (i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '7' && text[i + 2] == '}') {
    out.push_back(static_cast<uint8_t>(text[i + 1] - '0'));
    return 3;
  }
  if (i + 4 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) && text[i + 4] == '}') {
    // Both digits are known to be hex here, so stoi cannot throw: "{x41}" gives the byte 0x41 and
    // takes 5 characters.
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)));
    return 5;
  }
  return 0;
}

// What was written where markup was wanted: up to its closing brace when
// that is near, else a few characters.
std::string_view Written(std::string_view text, size_t i) {
  size_t close = text.find('}', i);
  // At most 16 bytes are quoted this way, both braces included.
  if (close != std::string_view::npos && close - i < 16) return text.substr(i, close - i + 1);
  size_t end = i + 1;
  // The brace counts as the first of at most 8 characters. UTF-8 continuation bytes (10xxxxxx) go
  // with their lead byte, so a message never ends inside a character.
  for (int chars = 1; end < text.size() && chars < 8; chars++) {
    end++;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end++;
  }
  return text.substr(i, end - i);
}

// The cells a text fills: bytes below 0x20, the font codes among them, count for none. The bytes
// of "{1}ab" are three, its cells two.
size_t Cells(const Bytes& bytes) {
  size_t n = 0;
  for (uint8_t b : bytes) n += b >= 0x20;
  return n;
}

}  // namespace

Bytes EncodeText(std::string_view text, long line, long firstColumn, const TextForm& form, TextFaults& faults) {
  Bytes out;
  size_t i = 0;
  long column = firstColumn;
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (form.markup && byte == '{') {
      size_t used = Markup(text, i, out);
      if (used == 0) {
        std::string_view written = Written(text, i);
        faults.markup[std::string(written)].Add(line, column);
        // Unknown markup with its closing brace is skipped whole, "{9}" as 3 characters. Without
        // one only the brace is skipped, and what follows it is encoded as ordinary text.
        used = written.back() == '}' ? written.size() : 1;
      }
      i += used;
      column += static_cast<long>(used);
      continue;
    }
    if (form.tabs && byte == '\t') {
      faults.tabs.Add(line, column);
      // The space comes before the test, so a tab at a stop still moves on: 3 cells become 8, and
      // 8 become 16. Cells are counted in the bytes written, so markup before the tab does not
      // shift the stop.
      do out.push_back(' ');
      while (Cells(out) % 8 != 0);
      i++, column++;
      continue;
    }
    if (form.cp437) {
      out.push_back(byte);
      i++, column++;
      continue;
    }
    // Starting values for the decoder to fill in; the loop ends only because used is at least 1.
    char32_t c = 0xFFFD;
    size_t used = 1;
    cp437::DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, c, used);
    // An exact byte is preferred, then the near text, and only then is the character missing. An
    // empty near text writes nothing but is still counted.
    if (int b = cp437::FromUnicode(c); b >= 0) {
      out.push_back(static_cast<uint8_t>(b));
    } else if (const char* near = NearText(c)) {
      faults.nearText[c].Add(line, column);
      out.insert(out.end(), near, near + std::strlen(near));
    } else {
      faults.missing[c].Add(line, column);
    }
    // The index moves by bytes and the column by one, so a message's column counts characters.
    i += used;
    column++;
  }
  return out;
}

bool FindNotUtf8(const Bytes& bytes, long& line, long& column) {
  line = 1, column = 1;
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    size_t used = 1;
    // Answers before line and column move on, so they still name the place of the bad byte.
    if (cp437::DecodeUtf8(bytes.data() + i, bytes.size() - i, c, used) != cp437::Utf8::kOk) return true;
    i += used;
    if (c == '\n') {
      line++, column = 1;
    } else {
      column++;
    }
  }
  return false;
}

namespace {

std::string Times(const TextFaults::Seen& seen) {
  return seen.count > 1 ? " (" + Figure(seen.count) + " times in this file, first here)" : "";
}

bool Before(const TextFaults::Seen& a, const TextFaults::Seen& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// What a character is written as, said in a list.
std::string NearShown(char32_t c) {
  // Only for characters found in nearText: EncodeText puts them there after NearText gave a text,
  // so the pointer is not null.
  std::string text = NearText(c);
  if (text.empty()) return "nothing";
  if (text == " ") return "a space";
  if (text == "\xFF") return "a no-break space";
  return text;
}

// A character in a list: itself, or its code point when it shows as a
// blank or nothing (the spaces of other widths, the soft hyphen).
std::string Listed(char32_t c) {
  bool blank = (c >= 0x2000 && c <= 0x200F) || c == 0x202F || c == 0x2060 || c == 0x00AD || c == 0xFEFF;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  std::string shown;
  cp437::AppendUtf8(shown, c);
  return blank ? buffer : shown;
}

// The characters written as their near text: a warning for them all, or an
// error for each (strict).
void ReportNearText(const TextFaults& f, std::vector<std::string>& errors, std::vector<std::string>& notes) {
  if (f.nearText.empty()) return;
  // Strict gives each character its own error at its own first place; otherwise a single note
  // covers them.
  if (f.strict) {
    for (const auto& [c, seen] : f.nearText)
      errors.push_back(Place(f.file, seen.line, seen.column) + ": " + ShowCharacter(c) +
                       " is not in code page 437 (without --strict it is written as " + NearShown(c) + ")" +
                       Times(seen));
    return;
  }
  // The map is ordered by character, not by place, so the earliest place has to be searched for.
  TextFaults::Seen first = f.nearText.begin()->second;
  size_t count = 0, listed = 0;
  std::string list;
  for (const auto& [c, seen] : f.nearText) {
    count += seen.count;
    if (Before(seen, first)) first = seen;
    // Only the first 8 characters are named, but the count above takes in the rest as well.
    if (++listed <= 8) list += (list.empty() ? "" : ", ") + Listed(c) + " as " + NearShown(c);
  }
  if (listed > 8) list += ", ...";
  notes.push_back(Place(f.file, first.line, first.column) + ": " + Figure(count) +
                  (count == 1 ? " character" : " characters") + " written as code page 437's nearest text (" + list +
                  "); qmpack build --strict refuses them");
}

}  // namespace

// Messages come out by kind, and within a kind in the order of the map's keys, not of the places
// in the file.
void TextFaults::Report(std::vector<std::string>& errors, std::vector<std::string>& notes) const {
  for (const auto& [written, seen] : markup)
    errors.push_back(Place(file, seen.line, seen.column) + ": unknown markup " + QuoteText(written) +
                     " (use {1} to {7}, {xHH} or {{ for a brace)" + Times(seen));
  for (const auto& [c, seen] : missing)
    errors.push_back(Place(file, seen.line, seen.column) + ": character " + ShowCharacter(c) +
                     " is not in code page 437, nor is a text near it" + Times(seen));
  ReportNearText(*this, errors, notes);
  if (tabs.count)
    notes.push_back(Place(file, tabs.line) + ": " + Figure(tabs.count) +
                    (tabs.count == 1 ? " tab expanded" : " tabs expanded") + " to spaces (a stop every 8 cells)");
}

// Has to agree with Report: true exactly when Report would append an error. Expanded tabs are
// never one.
bool TextFaults::Failed() const { return !markup.empty() || !missing.empty() || (strict && !nearText.empty()); }

namespace {

// Without markup the font codes come out as {x01} to {x07} and a brace stays single. Trailing
// spaces are cut only when both markup and trim are set.
std::string Decode(const Bytes& bytes, bool markup, bool trim = true) {
  size_t end = bytes.size();
  if (markup && trim)
    while (end > 0 && bytes[end - 1] == ' ') end--;
  std::string out;
  for (size_t i = 0; i < end; i++) {
    uint8_t b = bytes[i];
    if (markup && b >= 1 && b <= 7) {
      out += '{';
      out += static_cast<char>('0' + b);
      out += '}';
    } else if (b < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "{x%02X}", b);
      out += buffer;
    } else if (markup && b == '{') {
      out += "{{";
    } else {
      cp437::AppendUtf8(out, cp437::ToUnicode(b));
    }
  }
  return out;
}

}  // namespace

Bytes EncodeLine(const std::string& utf8, const std::string& where) {
  TextFaults faults;
  faults.file = where;
  // The default form reads markup and leaves tabs unexpanded. As strict stays false, near text
  // gives only a note, and the notes are dropped here.
  Bytes out = EncodeText(utf8, 1, 1, TextForm{}, faults);
  std::vector<std::string> errors, notes;
  faults.Report(errors, notes);
  // This is the first in Report's order, so unknown markup is told before a missing character that
  // stands further left.
  if (!errors.empty()) throw InputError(errors.front());
  return out;
}
std::string DecodeLine(const Bytes& bytes) { return Decode(bytes, true); }
// Keeps the trailing spaces that DecodeLine cuts.
std::string DecodeTitle(const Bytes& bytes) { return Decode(bytes, true, false); }
std::string DecodePlain(const Bytes& bytes) { return Decode(bytes, false); }

}  // namespace qmpack
