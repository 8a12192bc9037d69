/*
 * Parses one index entry from a ByteReader whose position carries over from line to line, so each
 * helper must consume its whole line. Format faults gather as bits in read.faults while parsing
 * goes on. Only a number that does not convert ends the entry early.
 */
#include "program/content/index_file.h"

#include "program/content/line_record.h"

namespace {

// One title or author line: the text after its label of labelLength bytes.
CountedString ReadLabelledLine(ByteReader& r, const char* label, int labelLength, IndexEntryRead& read, int part) {
  CountedString s{};
  read.lineOffset[part] = ReaderOffset(r);
  // Pins the cut on the line that crosses the end: an author line begun past it leaves textCut[1]
  // false.
  bool wasPast = r.pastEnd;
  s.length = ReaderReadByte(r);
  ReaderReadBytes(r, s.chars, s.length);
  bool endsInCrLf = ReaderReadByte(r) == 13;
  // The read stands left of && so the second byte is consumed even when the first is not 13.
  endsInCrLf = ReaderReadByte(r) == 10 && endsInCrLf;
  if (r.pastEnd && !wasPast) read.textCut[part] = true;
  if (!endsInCrLf) read.faults |= kIndexTextLineEnd;
  ScrambleString(s);
  bool labelled = s.length >= labelLength;
  for (int i = 0; labelled && i < labelLength; i++) labelled = s.chars[i] == static_cast<uint8_t>(label[i]);
  if (!labelled) read.faults |= part == 0 ? kIndexTitleLabel : kIndexAuthorLabel;
  // Positions count from 1, so text after a 7-byte label starts at 8, whether or not the label
  // matched.
  return CopyString(s, labelLength + 1, 255);
}

// One number line; false when the number does not convert.
bool ReadNumberLine(ByteReader& r, int16_t& value, IndexEntryRead& read, int part) {
  read.lineOffset[part] = ReaderOffset(r);
  NumberRun run;
  uint16_t notStrict = part == 2 ? kIndexFirstNumber : kIndexEndNumber;
  if (!ReaderReadInteger(r, value, run)) {
    read.faults |= notStrict | kIndexNoNumber;
    return false;
  }
  if (run.empty && ReaderAtEnd(r)) read.faults |= kIndexCut;
  if (run.empty || run.lineEndSkipped || !run.fits) read.faults |= notStrict;
  if (!ReaderSkipLine(r)) read.faults |= kIndexNumberLineEnd;
  return true;
}

}  // namespace

bool ReadIndexEntry(ByteReader& r, ArticleRecord& record, IndexEntryRead& read) {
  read = IndexEntryRead{};
  record.title = ReadLabelledLine(r, "Title: ", kTitleLabelLength, read, 0);
  record.author = ReadLabelledLine(r, "Author: ", kAuthorLabelLength, read, 1);
  if (read.textCut[0] || read.textCut[1]) read.faults |= kIndexCut;
  // Failing here leaves record.endLine untouched.
  if (!ReadNumberLine(r, record.firstLine, read, 2)) return false;
  return ReadNumberLine(r, record.endLine, read, 3);
}
