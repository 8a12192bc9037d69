// The index (quillmar.dt0) as qmpack writes it and reads it strictly.
#include <algorithm>

#include "program/content/issue_files.h"
#include "tools/qmpack/data_files.h"

namespace qmpack {

Bytes Scrambled(const Bytes& plain) {
  CountedString s{};
  s.length = static_cast<uint8_t>(plain.size());
  std::copy(plain.begin(), plain.end(), s.chars);
  ScrambleString(s);
  return Bytes(s.chars, s.chars + s.length);
}

void AppendIndexLine(Bytes& index, const std::string& label, const Bytes& text, const std::string& where) {
  Bytes plain(label.begin(), label.end());
  plain.insert(plain.end(), text.begin(), text.end());
  if (plain.size() > 255)
    throw InputError(where + ": longer than 255 bytes with its label \"" + label + "\" (" +
                     std::to_string(plain.size()) + ")");
  index.push_back(static_cast<uint8_t>(plain.size()));
  Bytes s = Scrambled(plain);
  index.insert(index.end(), s.begin(), s.end());
  index.push_back(13);
  index.push_back(10);
}

void AppendIndexNumber(Bytes& index, long n) {
  std::string text = std::to_string(n);
  index.insert(index.end(), text.begin(), text.end());
  index.push_back(13);
  index.push_back(10);
}

std::vector<IndexEntry> ParseIndex(const Bytes& bytes, std::vector<std::string>& problems, int count) {
  std::vector<IndexEntry> entries;
  size_t at = 0;
  for (int n = 1; n <= count; n++) {
    std::string where =
        std::string(kIndexFileName) + " entry " + std::to_string(n) + " (offset " + std::to_string(at) + ")";
    if (at >= bytes.size()) {
      problems.push_back(where + ": the index ends before entry " + std::to_string(n));
      break;
    }
    IndexEntry entry;
    bool ok = true;
    for (int part = 0; part < 2 && ok; part++) {
      size_t length = bytes[at];
      if (at + 1 + length + 2 > bytes.size()) {
        problems.push_back(where + ": the " + (part ? "author" : "title") + " line runs past the end of the file");
        ok = false;
        break;
      }
      Bytes plain = Scrambled(
          Bytes(bytes.begin() + static_cast<long>(at) + 1, bytes.begin() + static_cast<long>(at + 1 + length)));
      const std::string label = part ? "Author: " : "Title: ";
      if (plain.size() < label.size() || !std::equal(label.begin(), label.end(), plain.begin()))
        problems.push_back(where + ": the " + (part ? "author" : "title") + " line lacks its label \"" + label + "\"");
      Bytes text(plain.begin() + static_cast<long>(std::min(plain.size(), label.size())), plain.end());
      (part ? entry.author : entry.title) = text;
      at += 1 + length;
      if (bytes[at] != 13 || bytes[at + 1] != 10) problems.push_back(where + ": a line does not end in CR LF");
      at += 2;
    }
    if (!ok) break;
    for (int part = 0; part < 2; part++) {
      size_t end = at;
      while (end < bytes.size() && bytes[end] != 13) end++;
      std::string text(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
      long value = 0;
      size_t used = 0;
      bool converts = false;
      try {
        value = std::stol(text, &used);
        converts = used == text.size() && value >= -32768 && value <= 32767;
      } catch (const std::exception&) {}
      if (!converts)
        problems.push_back(where + ": the " + (part ? "end" : "first") + " line \"" + text +
                           "\" is not a signed 16-bit number");
      (part ? entry.endLine : entry.firstLine) = value;
      at = end;
      if (at + 1 < bytes.size() && bytes[at] == 13 && bytes[at + 1] == 10) {
        at += 2;
      } else {
        problems.push_back(where + ": a number line does not end in CR LF");
        at = std::min(bytes.size(), at + 2);
      }
    }
    entries.push_back(entry);
  }
  if (at < bytes.size() && static_cast<int>(entries.size()) == count)
    problems.push_back(std::string(kIndexFileName) + " offset " + std::to_string(at) + ": bytes after entry " +
                       std::to_string(count) + ", the last");
  return entries;
}

void CheckOverlaps(const std::vector<IndexEntry>& entries, std::vector<std::string>& problems) {
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i].firstLine <= entries[i].endLine) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].firstLine != entries[b].firstLine ? entries[a].firstLine < entries[b].firstLine : a < b;
  });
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
