// Reading the article index (quillmar.dt0), one entry at a time: the parser
// the reader (program/content/article_index.cpp) and qmpack share.
//
// An entry is four lines. The title line and the author line are one length
// byte L, L bytes scrambled as one string (ScrambleString) and two bytes of
// line end; the text begins with its label ("Title: ", "Author: "). Each of
// the other two is a number (the article's first and end line record) and
// the line end. The reader reads the design's way: the line ends of the text
// lines are not looked at, a text shorter than its label is empty, blanks
// before a number are skipped, the number keeps its low 16 bits and the rest
// of its line is passed; only a number that does not convert stops it (run-time
// error 106). A strict reading (qmpack's) wants each line as written above:
// what it finds otherwise is noted in the entry's faults.
#pragma once
#include <cstdint>

#include "program/content/article_index.h"
#include "program/content/byte_reader.h"

// What a strict reading finds wrong with an entry, as bits of
// IndexEntryRead::faults.
enum IndexFault : uint16_t {
  kIndexCut = 1 << 0,            // the file ends before the entry, or within it
  kIndexTitleLabel = 1 << 1,     // the title line lacks "Title: "
  kIndexAuthorLabel = 1 << 2,    // the author line lacks "Author: "
  kIndexTextLineEnd = 1 << 3,    // a text line does not end in CR LF
  kIndexFirstNumber = 1 << 4,    // the first line is not a signed 16-bit number alone on its line
  kIndexEndNumber = 1 << 5,      // the end line is not
  kIndexNumberLineEnd = 1 << 6,  // a number line does not end in CR LF
  kIndexNoNumber = 1 << 7,       // a number does not convert: the reader stops (106)
};

struct IndexEntryRead {
  uint32_t lineOffset[4] = {};  // where the title, author, first and end lines start
  uint16_t faults = 0;
  bool textCut[2] = {};  // the title, the author line runs past the end of the file
};

// Reads the next entry into record (the title and author without their
// labels); what it found goes into read. Answers false when a number does
// not convert, where the reader stops.
bool ReadIndexEntry(ByteReader& r, ArticleRecord& record, IndexEntryRead& read);
