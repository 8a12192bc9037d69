// Safe quotations, places, and TOML's errors in plain words (messages.h).
#include "tools/qmpack/messages.h"

#include <cstdio>

#include "backends/common/cp437.h"

namespace qmpack {

namespace {

// Builds the pieces of messages: quoted bytes and texts, places, figures, and the TOML parser's
// errors in plain words. Text goes through Shown, which decodes UTF-8 and has Hex spell out what
// Acts picks, so that a message cannot steer the terminal it is printed on. TomlMessage finds the
// source text at the fault, and PlainWords chooses the wording from that and the parser's own
// words. Hex has 16 bytes, enough for its longest form here, such as "{U+10FFFF}".
std::string Hex(const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// A character a terminal acts on rather than shows.
bool Acts(char32_t c) {
  // Besides the control characters, these are the marks that set the direction of writing, which
  // could reorder the rest of a message on screen, and the line and paragraph separators.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x200E || c == 0x200F || c == 0x061C || c == 0x2028 || c == 0x2029;
}

// utf8 shown safely, at most most characters (0: all); cut tells whether
// some were left out.
std::string Shown(std::string_view utf8, size_t most, bool& cut) {
  std::string out;
  size_t chars = 0, i = 0;
  cut = false;
  while (i < utf8.size()) {
    // Tested before the next character is read, so a text of exactly most characters is not cut. A
    // character spelt out as "{x1B}" counts as one.
    if (most && chars == most) {
      cut = true;
      break;
    }
    char32_t c = 0;
    size_t used = 0;
    const auto* at = reinterpret_cast<const uint8_t*>(utf8.data()) + i;
    if (cp437::DecodeUtf8(at, utf8.size() - i, c, used) != cp437::Utf8::kOk) {
      out += Hex("{x%02X}", *at);
      // Only one byte is passed over after a failed decoding, so the loop moves on and a good
      // character right behind is still read: FF 61 gives "{xFF}a".
      used = 1;
    } else if (c < 0x80 && Acts(c)) {
      out += Hex("{x%02X}", static_cast<unsigned>(c));
    } else if (Acts(c)) {
      out += Hex("{U+%04X}", static_cast<unsigned>(c));
    } else {
      out.append(utf8.substr(i, used));
    }
    i += used;
    chars++;
  }
  return out;
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  std::string out = "\"";
  size_t shown = std::min(bytes.size(), kQuotedChars);
  for (size_t i = 0; i < shown; i++) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // A quote inside becomes {x22}, so it cannot be taken for the closing one. Bytes from 0x7F up
    // are written in hex too, as nothing is decoded here.
    if (b >= 0x20 && b < 0x7F && b != '"') {
      out += static_cast<char>(b);
    } else {
      out += Hex("{x%02X}", b);
    }
  }
  if (shown < bytes.size()) return out + "...\" (" + Figure(bytes.size()) + " bytes)";
  return out + "\"";
}

std::string QuoteText(std::string_view utf8) {
  bool cut = false;
  std::string shown = Shown(utf8, kQuotedChars, cut);
  // The cut is made by characters, but the figure gives the whole text's size in bytes.
  return "\"" + shown + (cut ? "...\" (" + Figure(utf8.size()) + " bytes)" : "\"");
}

std::string SafeText(std::string_view utf8) {
  bool cut = false;
  return Shown(utf8, 0, cut);
}

std::string ShowCharacter(char32_t c) {
  std::string code = Hex("U+%04X", static_cast<unsigned>(c));
  // Marks that join the character before them, and characters without width, would be unreadable
  // alone, so only their code is given: U+0301 stays "U+0301", while U+00E9 gives "é (U+00E9)".
  bool combining = (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x200B && c <= 0x200D);
  if (Acts(c) || combining || c == 0xFEFF || c > 0x10FFFF) return code;
  std::string out;
  cp437::AppendUtf8(out, c);
  return out + " (" + code + ")";
}

std::string Place(const std::string& file, long line, long column) {
  std::string out = file + ":" + std::to_string(line);
  if (column > 0) out += ":" + std::to_string(column);
  return out;
}

namespace {

// What the parser says, in the words of one who writes a manifest.
std::string PlainWords(const std::string& said, std::string_view rest) {
  // The first match wins, so the tests run from the particular to the general; a new one must go
  // before any broader one that would also match.
  auto has = [&](const char* part) { return said.find(part) != std::string::npos; };
  bool letter = !rest.empty() && ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'));
  if (rest.substr(0, 3) == "\xE2\x80\x9C" || rest.substr(0, 3) == "\xE2\x80\x9D")
    return "curly quotes do not make a text: use straight ones (\"...\")";
  if (has("parsing string") && has("control characters")) return "a text in quotes is not closed on its line";
  if (has("unknown escape sequence"))
    return "a backslash in a text in quotes starts an escape (write \\\\ for one, or quote with '...')";
  bool capital = rest.substr(0, 4) == "True" || rest.substr(0, 4) == "TRUE" || rest.substr(0, 5) == "False" ||
                 rest.substr(0, 5) == "FALSE";
  // Must come before the test for letter: True starts with a letter too and would be told to put
  // itself in quotes.
  if (has("parsing boolean") && capital) return "true and false are written in small letters";
  if (has("parsing boolean") && letter) return "a text must be in quotes (key = \"text\")";
  if (has("could not determine value type") && letter) return "a text must be in quotes (key = \"text\")";
  if (has("could not determine value type"))
    return "this is not a value TOML knows (a text in quotes, a number, "
           "true or false, a list in [ ])";
  if (has("expected value")) return "the key has no value after its =";
  if (has("expected '='")) return "a key needs = and its value (key = value)";
  // Stands before "cannot redefine" so that a message holding both gets the closer advice.
  if (has("redefine existing array") && has("as table"))
    return "a table given with one pair of brackets after it was given with two: write [[...]] each time";
  if (has("cannot redefine")) return "this key or table is given a second time (each once)";
  if (has("table header")) return "a table's name is closed by ] ([issue]) or ]] ([[menu]])";
  if (has("inline table")) return "a { ... } table is closed by } on the same line";
  if (has("parsing array")) return "a list [ ... ] is not closed by ]";
  if (has("expected a comment or whitespace")) return "one key = value a line: the value is followed by more";
  if (has("root table")) return "a line is key = value, a [table], a [[table]] or a # comment";
  return "the file cannot be read as TOML here";
}

}  // namespace

std::string TomlMessage(const toml::parse_error& error, std::string_view text, const std::string& file,
                        long lineOffset) {
  const toml::source_position& at = error.source().begin;
  std::string_view rest;
  size_t offset = 0;
  for (long line = 1; line < static_cast<long>(at.line) && offset != std::string_view::npos; line++) {
    offset = text.find('\n', offset);
    if (offset != std::string_view::npos) offset++;
  }
  if (offset != std::string_view::npos && at.column >= 1) {
    // The column counts characters; the bytes up to it are found by them.
    size_t chars = 1;
    // In a = "é" x the x is at column 9; é takes two bytes, so eight steps lead to byte offset 9.
    while (offset < text.size() && chars < at.column) {
      offset++;
      while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) offset++;
      chars++;
    }
    if (offset < text.size()) rest = text.substr(offset);
  }
  std::string said(error.description());
  // lineOffset goes only into the place shown; the search above uses the parser's own line, since
  // text starts where the parser started.
  return Place(file, static_cast<long>(at.line) + lineOffset, static_cast<long>(at.column)) + ": " +
         PlainWords(said, rest) + " (the TOML parser: " + SafeText(said) + ")";
}

std::string Figure(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes wherever a multiple of three digits is left: 1234567 gets one before the 2 and
    // one before the 5. The test of i keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace qmpack
