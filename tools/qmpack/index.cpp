// The index (quillmar.dt0) as qmpack writes it and reads it strictly.
#include <algorithm>

#include "program/content/index_file.h"
#include "program/content/issue_files.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/messages.h"

namespace qmpack {

// Copies the text into a CountedString, scrambles it there and returns its bytes without the
// length, which AppendIndexLine writes itself. Takes at most 255 bytes, since the length must fit
// in one byte: 256 would be counted as 0.
Bytes Scrambled(const Bytes& plain) {
  CountedString s{};
  s.length = static_cast<uint8_t>(plain.size());
  std::copy(plain.begin(), plain.end(), s.chars);
  ScrambleString(s);
  return Bytes(s.chars, s.chars + s.length);
}

// Puts label and text together before scrambling, so the label is scrambled and counted with the
// text. A three-byte title after "Title: " gives the byte 10, ten scrambled bytes, then CR LF.
void AppendIndexLine(Bytes& index, const std::string& label, const Bytes& text, const std::string& where) {
  Bytes plain(label.begin(), label.end());
  plain.insert(plain.end(), text.begin(), text.end());
  // Checked before anything is appended, so a refused line leaves the index as it was. The label
  // uses up part of the limit: "Title: " leaves 248 bytes for the title.
  if (plain.size() > 255)
    throw InputError(where + ": longer than 255 bytes with its label \"" + label + "\" (" +
                     std::to_string(plain.size()) + ")");
  index.push_back(static_cast<uint8_t>(plain.size()));
  Bytes s = Scrambled(plain);
  index.insert(index.end(), s.begin(), s.end());
  index.push_back(13);
  index.push_back(10);
}

// Numbers go in as plain decimal digits, with no length byte and no scrambling. The caller keeps n
// within a signed 16-bit number, which is what EntryProblems holds the line to when it is read
// back.
void AppendIndexNumber(Bytes& index, long n) {
  std::string text = std::to_string(n);
  index.insert(index.end(), text.begin(), text.end());
  index.push_back(13);
  index.push_back(10);
}

namespace {

// The problems a strict reading finds in one entry, named by where it starts.
void EntryProblems(const Bytes& bytes, const IndexEntryRead& read, int n, std::vector<std::string>& problems) {
  std::string where = std::string(kIndexFileName) + " entry " + std::to_string(n) + " (offset " +
                      std::to_string(read.lineOffset[0]) + ")";
  for (int part = 0; part < 2; part++) {
    const char* line = part ? "author" : "title";
    if (read.textCut[part]) {
      // A text line cut by the end of the file leaves nothing after it to judge, so the entry's
      // other faults are not listed.
      problems.push_back(where + ": the " + line + " line runs past the end of the file");
      return;
    }
    if (read.faults & (part ? kIndexAuthorLabel : kIndexTitleLabel))
      problems.push_back(where + ": the " + line + " line lacks its label \"" + (part ? "Author: " : "Title: ") + "\"");
  }
  if (read.faults & kIndexTextLineEnd) problems.push_back(where + ": a line does not end in CR LF");
  for (int part = 2; part < 4; part++) {
    if (!(read.faults & (part == 2 ? kIndexFirstNumber : kIndexEndNumber))) continue;
    // The offset may lie at or past the end of the file, so it is held to the size; the quoted
    // text then runs up to the next CR or the end.
    size_t at = std::min<size_t>(read.lineOffset[part], bytes.size()), end = at;
    while (end < bytes.size() && bytes[end] != 13) end++;
    std::string text(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
    problems.push_back(where + ": the " + (part == 2 ? "first" : "end") + " line " + QuoteBytes(text) +
                       " is not a signed 16-bit number");
    if (read.faults & kIndexNoNumber) return;
  }
  if (read.faults & kIndexNumberLineEnd) problems.push_back(where + ": a number line does not end in CR LF");
}

}  // namespace

// Adds to problems without clearing it. An entry with a fault that still converts is kept, so a
// caller must look at problems, not just at the number of entries.
std::vector<IndexEntry> ParseIndex(const Bytes& bytes, std::vector<std::string>& problems, int count) {
  std::vector<IndexEntry> entries;
  ByteReader reader;
  ReaderOverBytes(reader, bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (int n = 1; n <= count; n++) {
    // With count 5 and a file of three entries, this reports that the index ends before entry 4,
    // and three entries are returned.
    if (ReaderAtEnd(reader)) {
      problems.push_back(std::string(kIndexFileName) + " entry " + std::to_string(n) + " (offset " +
                         std::to_string(bytes.size()) + "): the index ends before entry " + std::to_string(n));
      break;
    }
    ArticleRecord record;
    IndexEntryRead read;
    bool converts = ReadIndexEntry(reader, record, read);
    // Comes before the break below, so that the entry that stops the reading is explained too.
    EntryProblems(bytes, read, n, problems);
    if (!converts || (read.faults & kIndexCut)) break;
    entries.push_back({Bytes(record.title.chars, record.title.chars + record.title.length),
                       Bytes(record.author.chars, record.author.chars + record.author.length), record.firstLine,
                       record.endLine});
  }
  // Bytes left over after an early stop follow from that stop, so they are reported only once all
  // count entries were read.
  if (!ReaderAtEnd(reader) && static_cast<int>(entries.size()) == count)
    problems.push_back(std::string(kIndexFileName) + " offset " + std::to_string(ReaderOffset(reader)) +
                       ": bytes after entry " + std::to_string(count) + ", the last");
  return entries;
}

void CheckOverlaps(const std::vector<IndexEntry>& entries, std::vector<std::string>& problems) {
  std::vector<size_t> order;
  // A range whose first line is after its end holds no lines and cannot overlap.
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i].firstLine <= entries[i].endLine) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // Equal first lines fall back on the entry's place, which keeps the messages in the same order
    // on each run.
    return entries[a].firstLine != entries[b].firstLine ? entries[a].firstLine < entries[b].firstLine : a < b;
  });
  // Comparing neighbours alone would miss some: with 1 to 100, 20 to 30 and 50 to 60, the third
  // clears the second but overlaps the first, which is still the one in reach.
  size_t reach = order.empty() ? 0 : order.front();  // the entry that reaches furthest so far
  for (size_t k = 1; k < order.size(); k++) {
    const IndexEntry& e = entries[order[k]];
    if (e.firstLine <= entries[reach].endLine)
      problems.push_back(std::string(kIndexFileName) + " entry " + std::to_string(order[k] + 1) + ": lines " +
                         std::to_string(e.firstLine) + " to " + std::to_string(e.endLine) + " overlap entry " +
                         std::to_string(reach + 1) + "'s (" + std::to_string(entries[reach].firstLine) + " to " +
                         std::to_string(entries[reach].endLine) + ")");
    if (e.endLine > entries[reach].endLine) reach = order[k];
  }
}

}  // namespace qmpack
