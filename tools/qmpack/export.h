// What qmpack export's files share (export.cpp, export_page.cpp): an
// article's records as HTML and as plain text, and the texts' escapes.
#pragma once
#include <string>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// The article's text as HTML; title heads it unless a heading of its first
// lines does.
std::string ArticleBody(const IssueText::Article& article, const std::string& title);
// A record as plain UTF-8 text, font codes left out (font goes on from the
// line before, as on a page of the reader).
std::string PlainLine(const Bytes& record, int& font);
// Blanks at either end taken off.
std::string Trim(const std::string& s);
// The text with &, <, > and " as HTML's entities.
std::string Escape(const std::string& s);

}  // namespace qmpack
