// Reading the layout file (quillmar.dt6, its format in
// program/content/issue_layout.h): the parser the reader
// (program/content/issue_layout.cpp) and qmpack share. It stops at the first
// fault and says where it is and what, so that the reader stops with its
// run-time error and qmpack names the fault.
#pragma once
#include <cstdint>

#include "program/content/byte_reader.h"
#include "program/content/issue_layout.h"

// The parts of the file, in their order.
enum class LayoutPart : uint8_t {
  kTitle,
  kArticleTotal,
  kLineCount,
  kLineLabel,
  kLineArticle,
  kSectionName,
  kItemCount,
  kSectionItem,
  kClosingCount,
  kClosingLine,
  kEndLine,
};

enum class LayoutFault : uint8_t {
  kNone,
  kFileEnds,   // the file ends before the part
  kPastEnd,    // a text line runs past the end of the file
  kLineEnd,    // its line does not end in CR LF
  kLabel,      // a text line lacks its label
  kTooLong,    // a text takes more cells (title, label) or bytes than its place has: value and last
  kNotNumber,  // a number line is not one to three digits
  kRange,      // a number outside first to last: value
  kAfterEnd,   // bytes after the end line
};

struct LayoutProblem {
  LayoutFault fault = LayoutFault::kNone;
  LayoutPart part = LayoutPart::kTitle;
  uint32_t offset = 0;  // where the part's line starts
  int16_t value = 0;
  int16_t first = 0, last = 0;
};

// Reads a layout file from r into layout (from scratch; fromFile set). Answers
// false at the first fault, which problem describes; layout is then partly
// filled.
bool ParseLayoutFile(ByteReader& r, IssueLayout& layout, LayoutProblem& problem);
