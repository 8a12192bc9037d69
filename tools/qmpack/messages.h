// What qmpack's messages quote and how they say where: text from a file
// shown safely (its control bytes as markup, cut short), a TOML parser's
// error said in plain words, figures with their thousands.
#pragma once
#include <toml++/toml.h>

#include <string>
#include <string_view>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// How much of a quoted text a message shows.
constexpr size_t kQuotedChars = 60;

// Bytes of a data file in quotes: printable ASCII as it stands, any other
// byte as {xHH}, cut after about 60 characters ("..." and the length then).
std::string QuoteBytes(std::string_view bytes);
// UTF-8 text in quotes: the characters a terminal acts on (C0 and C1
// controls, DEL, the marks that turn the direction of text) and bytes that
// are not UTF-8 as {xHH} or {U+HHHH}, cut as QuoteBytes cuts.
std::string QuoteText(std::string_view utf8);
// The same without the quotes and without a cut.
std::string SafeText(std::string_view utf8);
// One character as a message shows it: itself when it can be shown, then
// its code point ("\u2603 (U+2603)", "U+0007").
std::string ShowCharacter(char32_t c);

// A place in a file: "file:line:column" (or "file:line" with column 0).
std::string Place(const std::string& file, long line, long column = 0);
// A TOML parser's error in plain words, where it is (lineOffset lines
// after the start of file, as for front matter below a +++ line), and the
// parser's own text after them.
std::string TomlMessage(const toml::parse_error& error, std::string_view text, const std::string& file,
                        long lineOffset = 0);

// 12345 as "12,345".
std::string Figure(size_t n);

}  // namespace qmpack
