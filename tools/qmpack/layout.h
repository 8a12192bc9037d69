// The layout file (quillmar.dt6, its format in
// program/content/issue_layout.h) as qmpack writes it, and read through the
// reader's parser.
#pragma once
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// Issue 1's layout, the one the reader uses when an issue has no file.
LayoutText BuiltInLayoutText();
// The file's bytes; the layout must keep the file's limits.
Bytes LayoutFile(const LayoutText& layout);
// Reads a layout file with the reader's own parser
// (program/content/layout_file.h): answers false, and the fault as a problem
// that names the file and the offset, exactly when the reader stops on it.
bool ParseLayout(const Bytes& bytes, LayoutText& layout, std::vector<std::string>& problems);
// The articles, in the order the main menu and its sections show them;
// an article of no line or section is left out.
std::vector<int> ReachableArticles(const LayoutText& layout);
// Cells a text takes on screen (its bytes less the font codes).
int Cells(const Bytes& text);

}  // namespace qmpack
