/*
 * Turns an issue's sources into its data files, reads built files back into text, and checks
 * either kind. BuildIssue goes from manifest.toml through the articles, the picture and the songs
 * to a list of named byte strings; ReadIssueText undoes the text and picture parts, and
 * ExtractIssue writes its result out as sources again. Checking sources builds them first and then
 * runs the same check as a built issue gets. The layout has to be known before the index can be
 * read, since it holds the article count, and the index before the lines, since it says which
 * records belong to which article. Faults in the input are gathered where work can go on, and
 * thrown as InputError where it cannot.
 */
#include "tools/qmpack/qmpack.h"

#include <libopenmpt/libopenmpt.h>

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

#include "program/content/article_index.h"
#include "program/content/issue_layout.h"
#include "program/content/issue_files.h"
#include "program/content/line_record.h"
#include "program/graphics/picture_file.h"
#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"
#include "backends/common/sound_driver_file.h"
#include "tools/qmpack/content_checks.h"
#include "tools/qmpack/layout.h"

namespace qmpack {

namespace {

// What a section menu shows of a title and of an author.
constexpr size_t kMenuTitleChars = 50;
constexpr size_t kMenuAuthorChars = 24;
// A line's size in the lines file. Record r starts at byte r * kRecord, with no separators, so a
// record of another length would shift all that follow it.
constexpr size_t kRecord = kLineWidth;

// A path from the manifest: relative, never climbing out of the sources,
// and leading (through any links) to a place inside them.
fs::path SourcePath(const fs::path& src, const std::string& relative, const std::string& where) {
  // The test for ".." goes by path component, so a name such as "a..b.txt" passes while "x/../y"
  // is refused. Links cannot be judged from the text of the path, which is why InsideSources looks
  // at the joined path as well.
  fs::path p(relative);
  if (relative.empty() || p.is_absolute()) throw InputError(where + ": the path must be relative to the manifest");
  for (const auto& part : p)
    if (part == "..") throw InputError(where + ": the path must not contain \"..\"");
  InsideSources(src, src / p, where);
  return src / p;
}

// Works in both directions: AppendIndexLine passes plain text to store, ParseIndex passes stored
// text to read. The length is kept in one byte, so the caller must pass at most 255 bytes; a
// longer input would get a wrapped length while the copy still ran over its full size.
Bytes Scrambled(const Bytes& plain) {
  CountedString s{};
  s.length = static_cast<uint8_t>(plain.size());
  std::copy(plain.begin(), plain.end(), s.chars);
  ScrambleString(s);
  return Bytes(s.chars, s.chars + s.length);
}

}  // namespace

// Writes one text line of the index: a length byte, the scrambled label and text, then CR LF. The
// length covers the label, so "Title: " (7 bytes) leaves 248 bytes for a title and "Author: " (8
// bytes) leaves 247 for an author. The size is tested before anything is appended, so a refused
// line leaves the index as it was.
void AppendIndexLine(Bytes& index, const std::string& label, const Bytes& text, const std::string& where) {
  Bytes plain(label.begin(), label.end());
  plain.insert(plain.end(), text.begin(), text.end());
  if (plain.size() > 255)
    throw InputError(where + ": longer than 255 bytes with its label \"" + label + "\" (" +
                     std::to_string(plain.size()) + ")");
  // The length byte stays unscrambled, because a reader needs it to know how many bytes to
  // unscramble.
  index.push_back(static_cast<uint8_t>(plain.size()));
  Bytes s = Scrambled(plain);
  index.insert(index.end(), s.begin(), s.end());
  index.push_back(13);
  index.push_back(10);
}

namespace {

// Number lines are plain decimal digits with CR LF, neither scrambled nor preceded by a length;
// ParseIndex finds their end by looking for the CR.
void AppendNumber(Bytes& index, long n) {
  std::string text = std::to_string(n);
  index.insert(index.end(), text.begin(), text.end());
  index.push_back(13);
  index.push_back(10);
}

// Splits at LF and drops one CR before it, so both line endings give the same lines. Empty lines
// are kept, since they take a record like others: "a\r\n\r\nb" gives "a", "" and "b". A CR
// elsewhere in a line stays in it.
std::vector<std::string> SplitLines(const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : text) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  // A last line without an LF still counts, while a text that ends in an LF gets no extra empty
  // line: "a\nb" and "a\nb\n" both give two lines.
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Either loaded is true and the fields after refusal are filled in, or refusal says why not and
// those fields keep their defaults.
struct ModuleFacts {
  bool loaded = false;
  std::string refusal;  // why the player refuses it ("" when it loads)
  std::string type;     // the player's name of its format ("xm", "669", ...)
  double seconds = 0;
  int channels = 0;
};

// A song weighed and loaded as the reader's kit does it: its header first,
// then the load within the kit's memory.
ModuleFacts ProbeModule(const Bytes& bytes) {
  // The cost check comes first so that a song with an impossible channel count or oversized
  // patterns is refused before libopenmpt is asked to load it. Each refusal returns a sentence
  // without the file's name, which the callers put in front.
  ModuleFacts facts;
  soundkit::ModuleCost cost;
  switch (soundkit::CheckModuleCost(bytes.data(), bytes.size(), cost)) {
    case 0: break;
    case 1:
      facts.refusal = "claims " + std::to_string(cost.channels) + " channels, the player has 1 to 32";
      return facts;
    case 3: facts.refusal = "not a module the player reads"; return facts;
    default:
      facts.refusal = "needs more memory than the player has for a song (its patterns alone take more than " +
                      std::to_string(soundkit::kMaxModuleLoadBytes / (1024 * 1024)) + " MB)";
      return facts;
  }
  // After a load that answers 0 this function owns the module, and no path leaves it between there
  // and openmpt_module_destroy. A new early return in that stretch has to destroy the module too.
  openmpt_module* module = nullptr;
  switch (soundkit::LoadModuleWithinBudget(bytes.data(), bytes.size(), module)) {
    case 0: break;
    case 3: facts.refusal = "not a module the player reads"; return facts;
    case 4:
      facts.refusal = "needs more memory than the player has for a song (loading it takes more than " +
                      std::to_string(soundkit::kMaxModuleLoadBytes / (1024 * 1024)) + " MB)";
      return facts;
    default: facts.refusal = "the player cannot load it, or it has no channels or more than 32"; return facts;
  }
  facts.loaded = true;
  // libopenmpt hands over a string that the caller must release with openmpt_free_string, so it is
  // copied into facts.type first.
  if (const char* type = openmpt_module_get_metadata(module, "type")) {
    facts.type = type;
    openmpt_free_string(type);
  }
  facts.seconds = openmpt_module_get_duration_seconds(module);
  facts.channels = openmpt_module_get_num_channels(module);
  openmpt_module_destroy(module);
  return facts;
}

// The file name extension of a song: the player's name of its format.
std::string ModuleKind(const Bytes& bytes) {
  // The type becomes part of a file name in an extracted issue, so it is used only if it is 1 to 8
  // letters or digits. A song that does not load has an empty type and gets "mod", which lets an
  // extract go on with a song the player refuses.
  std::string type = ProbeModule(bytes).type;
  bool plain = !type.empty() && type.size() <= 8 && std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
  return plain ? type : "mod";
}

// Palette and screen are scrambled as one run with one counter, palette first. Reading back
// therefore has to start at the first byte with the same start value; unscrambling the screen
// alone from kPictureScrambleStart would give wrong colours.
Bytes PictureFile(const Bytes& palette, const Bytes& indices) {
  Bytes file = palette;
  file.insert(file.end(), indices.begin(), indices.end());
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, file.data(), file.size());
  return file;
}

std::string TomlString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      // An escape is six characters and a terminating zero, seven bytes of the eight.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The index as stored: for each entry its decoded fields, and problems.
struct IndexEntry {
  Bytes title, author;  // labels removed
  // Record numbers in the lines file, counted from 0 and both inclusive: an article of one line
  // has the same number twice.
  long firstLine = 0, endLine = 0;
};

// Reads quillmar.dt0 strictly: every entry's four lines, labels, numbers.
std::vector<IndexEntry> ParseIndex(const Bytes& bytes, std::vector<std::string>& problems, int count) {
  // Takes entries in order and notes each problem with the offset where its entry starts. A wrong
  // label, number or line end is noted and reading goes on; a text line that runs past the end
  // stops it, since the start of the next line is then unknown. The answer can thus hold fewer
  // than count entries, but not without a problem being noted.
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
      // A text line takes its length byte, the text and CR LF. With length 12 at offset 0 it needs
      // 15 bytes, and the next line starts at offset 15.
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
      // As many bytes as the label has are dropped even when they do not match it; min keeps the
      // start inside a text shorter than the label, which then comes out empty.
      Bytes text(plain.begin() + static_cast<long>(std::min(plain.size(), label.size())), plain.end());
      (part ? entry.author : entry.title) = text;
      at += 1 + length;
      if (bytes[at] != 13 || bytes[at + 1] != 10) problems.push_back(where + ": a line does not end in CR LF");
      at += 2;
    }
    if (!ok) break;
    // The two number lines have no length, so each runs to the next CR or to the end of the file.
    for (int part = 0; part < 2; part++) {
      size_t end = at;
      while (end < bytes.size() && bytes[end] != 13) end++;
      std::string text(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
      long value = 0;
      size_t used = 0;
      bool converts = false;
      try {
        // stol throws on text without digits and on values too large for a long; the empty handler
        // then leaves converts false and value 0. Comparing used with the size refuses trailing
        // characters: "12x" converts 2 of its 3 characters. The range is that of a signed 16-bit
        // number.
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
        // With the line end missing or damaged, reading steps over two bytes as if it were there,
        // but not beyond the end of the file, so the remaining entries can still be tried.
        at = std::min(bytes.size(), at + 2);
      }
    }
    entries.push_back(entry);
  }
  // Leftover bytes are worth a problem only when all entries were read; after an early stop they
  // are merely the part that was not reached.
  if (at < bytes.size() && static_cast<int>(entries.size()) == count)
    problems.push_back(std::string(kIndexFileName) + " offset " + std::to_string(at) + ": bytes after entry " +
                       std::to_string(count) + ", the last");
  return entries;
}

// Keys a manifest table may hold; any other is named with its line.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& what,
                       const std::string& manifestName) {
  // Throws at the first unknown key, so a table with two of them needs two runs to show both.
  // BuildIssue calls it inside Faults::Try, which lets the rest of the table be examined all the
  // same.
  for (auto&& [key, value] : table) {
    bool ok = false;
    for (const char* k : known) ok = ok || key.str() == k;
    if (ok) continue;
    std::string names;
    for (const char* k : known) names += std::string(names.empty() ? "" : ", ") + k;
    std::string where = manifestName;
    // Source lines count from 1 in toml++, so 0 means the key has no position and the manifest's
    // name stands alone.
    if (key.source().begin.line) where += ":" + std::to_string(key.source().begin.line);
    throw InputError(where + ": unknown key \"" + std::string(key.str()) + "\" in " + what + " (it may hold " + names +
                     ")");
  }
}

// Relative luminance of an sRGB colour with components from 0 to 255, as the WCAG contrast formula
// uses it. The curve is undone for each component before weighting; the weights add up to 1, so
// black gives 0 and white gives 1.
double Luminance(const double rgb[3]) {
  double l[3];
  for (int c = 0; c < 3; c++) {
    double v = rgb[c] / 255.0;
    l[c] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// The lowest contrast of white text over the picture, cell by cell over text
// rows 6 to 24; picture is the unscrambled picture file (palette, screen).
double LowestTextContrast(const Bytes& picture) {
  // The picture must hold the palette and the full screen, because no index is checked here; both
  // callers compare the size with kPictureFileBytes first. Starting at 1e9 makes the first cell's
  // ratio the lowest so far.
  double lowest = 1e9;
  for (int row = 6; row <= 24; row++)
    for (int col = 0; col < 80; col++) {
      // A text cell is 8 by 16 pixels. Its 128 colours are averaged before the luminance is taken,
      // so one bright pixel in a dark cell weighs little, while a bright cell stands out however
      // dark the rest of the picture is.
      double sum[3] = {0, 0, 0};
      for (int y = 16 * row; y < 16 * row + 16; y++)
        for (int x = 8 * col; x < 8 * col + 8; x++) {
          uint8_t colour = picture[kPicturePaletteBytes + static_cast<size_t>(y) * 640 + x];
          // Entries 128 to 254 always show white.
          for (int c = 0; c < 3; c++) {
            // Palette components have 6 bits. Masking with 63 keeps a stored value above that in
            // range, so the next step cannot exceed 255.
            uint8_t v = (colour >= 128 && colour <= 254) ? 63 : (picture[3 * colour + c] & 63);
            // Widens 6 bits to 8 by repeating the top bits at the bottom, so that the full range
            // is reached: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
            sum[c] += (v << 2) | (v >> 4);
          }
        }
      for (double& s : sum) s /= 128.0;
      // The contrast of white text, whose luminance is 1, hence 1 + 0.05 on top. A black cell
      // gives 1.05 / 0.05 = 21 and a white one gives 1.
      double ratio = 1.05 / (Luminance(sum) + 0.05);
      lowest = std::min(lowest, ratio);
    }
  return lowest;
}

std::string ContrastFigure(double contrast) {
  std::ostringstream text;
  // The test uses the exact value and the text the rounded one, so 6.996 prints as "7.00:1  (below
  // 7:1)".
  text << std::fixed << std::setprecision(2) << contrast << ":1" << (contrast < 7 ? "  (below 7:1)" : "");
  return text.str();
}

}  // namespace

namespace {

// Every fault of a build, gathered so that one run names them all.
struct Faults {
  // Errors stop the build at its end; notes go along with a finished issue, or with the errors, as
  // warnings.
  std::vector<std::string> errors, notes;
  // Runs step; an InputError it throws becomes one more error.
  template <typename Step>
  bool Try(Step&& step) {
    // Other exceptions pass through and end the build at once. What step changed before it threw
    // stays changed, so steps that share data must leave it usable.
    try {
      step();
      return true;
    } catch (const InputError& e) {
      errors.push_back(e.what());
      return false;
    }
  }
};

// The place of a value in the manifest as messages show it, or the file's name alone when the node
// has no source position.
std::string At(const std::string& file, const toml::node& node) {
  const toml::source_region& where = node.source();
  if (!where.begin.line) return file;
  return file + ":" + std::to_string(where.begin.line) + ", column " + std::to_string(where.begin.column);
}

// An article's text: a UTF-8 byte-order mark skipped, tabs expanded to the
// next multiple of 8 cells (font codes take none), each with a note.
std::vector<std::string> ArticleLines(const Bytes& bytes, const std::string& file, Faults& faults) {
  // Tabs are expanded here, before EncodeLine, and the count has to follow what will be seen
  // rather than the bytes: markup and UTF-8 sequences are longer in the file than on screen.
  Bytes text = bytes;
  if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
    text.erase(text.begin(), text.begin() + 3);
    faults.notes.push_back(file + ": a UTF-8 byte-order mark at the start is skipped");
  }
  std::vector<std::string> lines = SplitLines(text);
  size_t tabs = 0, firstTab = 0;
  for (size_t n = 0; n < lines.size(); n++) {
    std::string& line = lines[n];
    if (line.find('\t') == std::string::npos) continue;
    if (!tabs) firstTab = n + 1;
    std::string out;
    size_t cells = 0;
    for (size_t i = 0; i < line.size(); i++) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '\t') {
        tabs++;
        // A tab gives at least one space, even at a stop: after 5 cells it adds 3, after 8 cells
        // it adds 8.
        do {
          out += ' ';
          cells++;
        } while (cells % 8 != 0);
        continue;
      }
      out += line[i];
      // The first byte of a UTF-8 sequence has been counted, so its continuation bytes are copied
      // without taking a cell.
      if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
      if (c == '{') {
        // {{ is one cell, {xHH} one, a font code {1} to {7} none.
        size_t close = line.find('}', i);
        // Both braces stay in the text for EncodeLine to read; skipping the second keeps it from
        // being taken for the start of a code.
        if (i + 1 < line.size() && line[i + 1] == '{') {
          out += '{';
          i++;
        } else if (close != std::string::npos && close - i <= 4) {
          // The opening brace is already in out, so this copies the rest up to and including the
          // closing one: for {x41}, close - i is 4 and "x41}" is added. A brace with no closing
          // one within four bytes is counted as an ordinary character.
          out += line.substr(i + 1, close - i);
          // Cancels the cells++ below, so a font code adds nothing. At the start of a line cells
          // wraps below 0 and the increment brings it back to 0, which unsigned arithmetic allows.
          if (close - i == 2 && line[i + 1] >= '1' && line[i + 1] <= '7') cells--;
          i = close;
        }
      }
      cells++;
    }
    line = out;
  }
  if (tabs)
    faults.notes.push_back(file + ":" + std::to_string(firstTab) + ": " + std::to_string(tabs) +
                           (tabs == 1 ? " tab expanded" : " tabs expanded") + " to spaces (a stop every 8 cells)");
  return lines;
}

// The column of a string's first character: one after its opening quote.
int TextColumn(const toml::node& node) { return static_cast<int>(node.source().begin.column) + 1; }

// A text of the layout from the manifest: markup as in articles.
bool LayoutString(const toml::node* node, const std::string& file, const std::string& what, Bytes& out,
                  Faults& faults) {
  // False means that out was not set, but an absent key adds no error while a faulty one does;
  // callers that need the key test for its absence themselves. As out is assigned after
  // EncodeTitle has succeeded, a failure leaves its former value, such as a built-in title or a
  // section name taken from the label.
  if (!node) return false;
  auto text = node->value<std::string>();
  if (!text) {
    faults.errors.push_back(At(file, *node) + ": " + what + " must be a string");
    return false;
  }
  return faults.Try(
      [&] { out = EncodeTitle(*text, file + ":" + std::to_string(node->source().begin.line), TextColumn(*node)); });
}

}  // namespace

// A manifest that cannot be read or parsed throws at once, since nothing else can be judged
// without it. From there on faults are gathered: first the articles' numbers, then the layout,
// which needs their count, then index and lines together in number order, then picture, songs and
// driver files. The errors are thrown together at the end, so data made after a fault serves the
// search for more faults and is not handed out.
IssueFiles BuildIssue(const fs::path& src) {
  fs::path manifestPath = src / "manifest.toml";
  InsideSources(src, manifestPath, manifestPath.string());
  Bytes manifestBytes = ReadLimited(manifestPath, kManifestLimit);
  std::string manifestText(manifestBytes.begin(), manifestBytes.end());
  // Works on the raw text and has to come before toml::parse, so that a manifest it refuses does
  // not reach the parser.
  CheckManifestShape(manifestText, manifestPath.string());
  toml::table manifest;
  try {
    manifest = toml::parse(manifestText, manifestPath.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream message;
    message << manifestPath.string() << ":" << e.source().begin.line << ", column " << e.source().begin.column << ": "
            << e.description();
    throw InputError(message.str());
  }
  std::string manifestName = manifestPath.string();
  Faults faults;
  faults.Try([&] {
    RefuseUnknownKeys(manifest, {"issue", "article", "menu", "closing"}, "the manifest", manifestName);
  });
  // Null when [issue] is missing or is not a table. No error is raised here, because the steps for
  // picture and songs below then report what they lack.
  const toml::table* issueTable = manifest["issue"].as_table();
  if (issueTable)
    faults.Try([&] { RefuseUnknownKeys(*issueTable, {"picture", "songs", "title"}, "[issue]", manifestName); });
  const toml::array* articles = manifest["article"].as_array();

  // The articles by number: each number once, 1 to the count with none left out.
  std::map<int64_t, const toml::table*> byNumber;
  std::map<int64_t, std::string> numberPlace;
  if (articles) {
    for (const toml::node& node : *articles) {
      const toml::table* entry = node.as_table();
      if (!entry) continue;
      faults.Try([&] {
        RefuseUnknownKeys(*entry, {"number", "title", "author", "file"}, "[[article]]", manifestName);
      });
      const toml::node* number = entry->get("number");
      if (!number || !number->is_integer()) {
        faults.errors.push_back(At(manifestName, *entry) + ": an article needs number = N");
        continue;
      }
      int64_t n = number->value<int64_t>().value_or(0);
      long line = static_cast<long>(number->source().begin.line);
      // Bounds more than the number itself: the highest number becomes count, which sizes a vector
      // and the loops below. One entry with number = 2000000000 would otherwise make them run that
      // far.
      if (n < 1 || n > kMaxArticles) {
        faults.errors.push_back(At(manifestName, *number) + ": article number " + std::to_string(n) +
                                " is outside 1 to " + std::to_string(kMaxArticles));
        continue;
      }
      // emplace keeps the first entry with a number. A second one is reported with both lines and
      // otherwise left aside, so its title and file are not examined.
      auto [seen, fresh] = byNumber.emplace(n, entry);
      if (!fresh) {
        long first = static_cast<long>(seen->second->get("number")->source().begin.line);
        faults.errors.push_back(manifestName + ":" + std::to_string(line) + ": article " + std::to_string(n) +
                                " appears twice (lines " + std::to_string(first) + " and " + std::to_string(line) +
                                ")");
      }
    }
  }
  // The highest number, not the number of entries: articles 1, 2 and 5 give 5, and then 3 and 4
  // are reported as missing. The map is sorted, so the highest is its last key.
  int count = byNumber.empty() ? 0 : static_cast<int>(byNumber.rbegin()->first);
  {
    std::string missing;
    int missingCount = 0;
    for (int n = 1; n <= count; n++)
      if (!byNumber.count(n)) {
        // At most ten missing numbers are named, to keep the message short when a number is far
        // too high; the count goes on so that ", ..." can show there are more.
        if (++missingCount <= 10) missing += (missing.empty() ? "" : ", ") + std::to_string(n);
      }
    if (missingCount)
      faults.errors.push_back(manifestName + ": the articles are numbered 1 to " + std::to_string(count) +
                              " with none left out; missing: " + missing + (missingCount > 10 ? ", ..." : ""));
  }

  // The layout: the issue's own when it says any of it, the rest issue 1's.
  const toml::array* menu = manifest["menu"].as_array();
  const toml::table* closing = manifest["closing"].as_table();
  const toml::node* titleNode = issueTable ? issueTable->get("title") : nullptr;
  bool ownLayout = menu || closing || titleNode;
  // Starting from issue 1's layout gives each part the manifest leaves out its default. A [[menu]]
  // or [closing] replaces the whole of its part, which is why their lists are cleared below.
  LayoutText layout = BuiltInLayoutText();
  layout.articleCount = count;
  // Issue 1's menu names its articles by number, so without a layout of its own an issue must have
  // just as many. The case of an own title or closing screen without a menu is handled after the
  // menu.
  if (!ownLayout && count != kArticleCount)
    faults.errors.push_back(manifestName + ": lists " + std::to_string(byNumber.size()) +
                            " articles, an issue has exactly 66 unless its [[menu]] says where they go");
  if (titleNode && LayoutString(titleNode, manifestName, "the title", layout.title, faults) &&
      Cells(layout.title) > kMaxTitleCells)
    faults.errors.push_back(At(manifestName, *titleNode) + ": the title takes " + std::to_string(Cells(layout.title)) +
                            " cells, the main menu has room for " + std::to_string(kMaxTitleCells));
  // Reads an article number from the menu. On failure it adds an error and leaves article as it
  // was, so a section's list receives valid numbers alone.
  auto checkArticle = [&](const toml::node& node, int& article) {
    auto n = node.value<int64_t>();
    if (!n || *n < 1 || *n > count) {
      faults.errors.push_back(At(manifestName, node) + ": no article " +
                              (n ? std::to_string(*n) : std::string("(not a number)")) + " (the articles are 1 to " +
                              std::to_string(count) + ")");
      return false;
    }
    article = static_cast<int>(*n);
    return true;
  };
  if (menu) {
    layout.lines.clear();
    if (menu->empty() || menu->size() > static_cast<size_t>(kMaxMenuLines))
      faults.errors.push_back(At(manifestName, *menu) + ": the main menu has " + std::to_string(menu->size()) +
                              " lines, it holds 1 to " + std::to_string(kMaxMenuLines) + " above Quit");
    for (const toml::node& node : *menu) {
      const toml::table* entry = node.as_table();
      if (!entry) continue;
      faults.Try([&] {
        RefuseUnknownKeys(*entry, {"label", "article", "articles", "name"}, "[[menu]]", manifestName);
      });
      LayoutText::Line line;
      std::string where = At(manifestName, *entry);
      // A missing label has to be reported here, as LayoutString is silent about it. The width is
      // measured only when there is an encoded label, and in cells, because font codes take bytes
      // but no room on the line.
      if (!LayoutString(entry->get("label"), manifestName, "the label", line.label, faults)) {
        if (!entry->get("label")) faults.errors.push_back(where + ": a menu line needs label = \"...\"");
      } else if (Cells(line.label) > kMaxLabelCells) {
        faults.errors.push_back(At(manifestName, *entry->get("label")) + ": the label takes " +
                                std::to_string(Cells(line.label)) + " cells, a menu line has room for " +
                                std::to_string(kMaxLabelCells));
      }
      const toml::node* one = entry->get("article");
      const toml::node* many = entry->get("articles");
      // True when both keys are there and when neither is; a line leads either to one article or
      // to a section.
      if ((one != nullptr) == (many != nullptr)) {
        faults.errors.push_back(where + ": a menu line needs either article = N or articles = [...]");
      } else if (one) {
        checkArticle(*one, line.article);
      } else if (const toml::array* list = many->as_array()) {
        if (list->empty() || list->size() > static_cast<size_t>(kSectionItems))
          faults.errors.push_back(At(manifestName, *many) + ": a section holds 1 to " + std::to_string(kSectionItems) +
                                  " articles, not " + std::to_string(list->size()));
        for (const toml::node& item : *list) {
          int article = 0;
          if (checkArticle(item, article)) line.items.push_back(article);
        }
        // A section is headed by its label unless name says otherwise. LayoutKeys relies on this
        // default when it leaves out a name equal to the label.
        line.name = line.label;
        if (const toml::node* name = entry->get("name"))
          LayoutString(name, manifestName, "the name", line.name, faults);
        if (line.name.size() > static_cast<size_t>(kMaxSectionNameBytes))
          faults.errors.push_back(where + ": the section's name holds " + std::to_string(line.name.size()) +
                                  " bytes, its menu's heading has room for " + std::to_string(kMaxSectionNameBytes));
      } else {
        faults.errors.push_back(At(manifestName, *many) + ": articles must be a list of article numbers");
      }
      if (line.article == 0 && entry->get("name") == nullptr && many == nullptr) line.name.clear();
      // Added even when faulty, so that the articles it does name count as reachable and do not
      // draw misleading notes.
      layout.lines.push_back(line);
    }
  } else if (ownLayout && count != kArticleCount) {
    // Reached when the manifest gives a title or a closing screen but no menu. With 12 articles,
    // for instance, the built-in menu would lead to articles that do not exist.
    faults.errors.push_back(manifestName + ": an issue of " + std::to_string(count) +
                            " articles needs its own [[menu]] (issue 1's menu is for 66)");
  }
  if (closing) {
    faults.Try([&] { RefuseUnknownKeys(*closing, {"lines"}, "[closing]", manifestName); });
    layout.closing.clear();
    const toml::array* list = (*closing)["lines"].as_array();
    if (!list) {
      faults.errors.push_back(At(manifestName, *closing) + ": [closing] needs lines = [\"...\", ...]");
    } else {
      if (list->size() > static_cast<size_t>(kMaxClosingLines))
        faults.errors.push_back(At(manifestName, *list) + ": the closing screen has " + std::to_string(list->size()) +
                                " lines, it holds at most " + std::to_string(kMaxClosingLines));
      for (const toml::node& node : *list) {
        Bytes line;
        if (!LayoutString(&node, manifestName, "a closing line", line, faults)) continue;
        if (line.size() > static_cast<size_t>(kClosingLineBytes))
          faults.errors.push_back(At(manifestName, node) + ": the closing line holds " + std::to_string(line.size()) +
                                  " bytes, the screen has 80 columns");
        layout.closing.push_back(line);
      }
    }
  }

  Bytes index, lines;
  // The number of the next record, running on through the articles. While no line has failed it
  // equals lines.size() / kRecord; after a failure it may run ahead, which does no harm because
  // the build then ends in an error.
  long record = 0;
  // One element more than there are articles, so that an article's number is its index; element 0
  // is not used.
  std::vector<bool> reachable(static_cast<size_t>(count) + 1, false);
  // The range test is needed because the built-in menu, kept after a wrong article count has been
  // reported, can name articles beyond count.
  for (int n : ReachableArticles(layout))
    if (n >= 1 && n <= count) reachable[static_cast<size_t>(n)] = true;
  for (int n = 1; n <= count; n++) {
    auto found = byNumber.find(n);
    // A gap in the numbers, reported above.
    if (found == byNumber.end()) continue;
    const toml::table* entry = found->second;
    std::string where = manifestName + ":" + std::to_string(entry->source().begin.line);
    if (ownLayout && !reachable[static_cast<size_t>(n)])
      faults.notes.push_back(where + ": article " + std::to_string(n) +
                             " is in no menu line or section: nobody can reach it");
    auto titleText = (*entry)["title"].value<std::string>();
    auto authorText = (*entry)["author"].value<std::string>();
    auto file = (*entry)["file"].value<std::string>();
    if (!titleText || !authorText || !file) {
      faults.errors.push_back(where + ": an article needs title, author and file");
      continue;
    }
    Bytes title, author;
    std::string titleWhere = manifestName + ":" + std::to_string(entry->get("title")->source().begin.line);
    std::string authorWhere = manifestName + ":" + std::to_string(entry->get("author")->source().begin.line);
    // Title and author are tried separately so that a fault in one does not hide a fault in the
    // other. The title is assigned before its line is appended, so one too long for the index
    // still draws the note about the menu's width.
    faults.Try([&] {
      title = EncodeTitle(*titleText, titleWhere, TextColumn(*entry->get("title")));
      AppendIndexLine(index, "Title: ", title, titleWhere + " (title)");
    });
    faults.Try([&] {
      author = EncodeTitle(*authorText, authorWhere, TextColumn(*entry->get("author")));
      AppendIndexLine(index, "Author: ", author, authorWhere + " (author)");
    });
    if (title.size() > kMenuTitleChars)
      faults.notes.push_back(titleWhere + ": the title has " + std::to_string(title.size()) +
                             " characters, the section menu shows the first " + std::to_string(kMenuTitleChars));
    if (author.size() > kMenuAuthorChars)
      faults.notes.push_back(authorWhere + ": the author has " + std::to_string(author.size()) +
                             " characters, the section menu shows the first " + std::to_string(kMenuAuthorChars));

    long first = record;
    faults.Try([&] {
      fs::path textPath = SourcePath(src, *file, At(manifestName, *entry->get("file")));
      std::vector<std::string> text = ArticleLines(ReadLimited(textPath, kArticleLimit), textPath.string(), faults);
      // True for a file with no bytes, or with nothing after its byte-order mark. A file holding a
      // single line break has one empty line and passes.
      if (text.empty()) throw InputError(textPath.string() + ": an article needs at least one line");
      for (size_t i = 0; i < text.size(); i++) {
        std::string lineWhere = textPath.string() + ":" + std::to_string(i + 1);
        Bytes line;
        // A second Try inside the article's own: a line that cannot be encoded adds its error and
        // the loop goes on, so one run shows all the bad lines of an article. Its record is
        // counted to keep the numbering going.
        if (!faults.Try([&] { line = EncodeLine(text[i], lineWhere); })) {
          record++;
          continue;
        }
        // The limit is on bytes, not on cells: 80 visible characters with two font codes fit the
        // screen but hold 82 bytes and are refused. Encoded font codes are the bytes 1 to 7, which
        // is how they are counted for the message.
        if (line.size() > kRecord) {
          long codes = std::count_if(line.begin(), line.end(), [](uint8_t b) { return b >= 1 && b <= 7; });
          std::string message = lineWhere + ": the line holds " + std::to_string(line.size()) + " bytes";
          if (codes > 0) message += " with its " + std::to_string(codes) + (codes == 1 ? " font code" : " font codes");
          message += ", a record holds 80";
          if (codes > 0) message += " (font codes take no cells on screen but do take bytes)";
          faults.errors.push_back(message);
          // The error is on record, so the cut line does not reach an issue; cutting it keeps the
          // length and the copy below within one record.
          line.resize(kRecord);
        }
        CountedString s{};
        s.length = static_cast<uint8_t>(line.size());
        std::copy(line.begin(), line.end(), s.chars);
        // Padding comes before scrambling because readers unscramble the whole record as a string
        // of kLineWidth bytes. Filler added afterwards would come out garbled at the end of short
        // lines.
        PadToWidth(s, kLineWidth);
        ScrambleString(s);
        lines.insert(lines.end(), s.chars, s.chars + kRecord);
        record++;
      }
      // The index holds signed 16-bit numbers, so 32767 is the last usable record, which makes
      // 32,768 lines counted from 0. It is tested once for each article, after its lines.
      if (record - 1 > 32767) throw InputError(textPath.string() + ": the issue holds more than 32,768 lines");
    });
    // Reached when the article gave no line, so an error has been noted. One blank record stands
    // in for it: with first at 10 the entry says 10 to 10 and the next article starts at 11,
    // instead of an end before its start.
    if (record == first) record++, lines.resize(lines.size() + kRecord);  // keeps the next articles' numbers
    AppendNumber(index, first);
    // The end is inclusive: 25 lines from record 100 are stored as 100 and 124, and the next
    // article starts at 125.
    AppendNumber(index, record - 1);
  }

  IssueFiles issue;
  issue.files.push_back({kIndexFileName, index});
  auto picture = issueTable ? (*issueTable)["picture"].value<std::string>() : std::nullopt;
  if (!picture) {
    faults.errors.push_back(manifestName + ": [issue] needs picture = \"...\"");
  } else {
    faults.Try([&] {
      Bytes palette, indices;
      PictureFromPng(SourcePath(src, *picture, manifestName + " (picture)"), palette, indices);
      issue.files.push_back({kPictureFileName, PictureFile(palette, indices)});
    });
  }
  issue.files.push_back({kLinesFileName, lines});
  const toml::array* songs = issueTable ? (*issueTable)["songs"].as_array() : nullptr;
  if (!songs || songs->size() != kSongCount) {
    faults.errors.push_back(manifestName + ": [issue] needs songs = [three module files]");
  } else {
    for (int s = 0; s < kSongCount; s++) {
      auto song = (*songs)[static_cast<size_t>(s)].value<std::string>();
      if (!song) {
        faults.errors.push_back(At(manifestName, *songs->get(static_cast<size_t>(s))) + ": song " +
                                std::to_string(s + 1) + " is not a file name");
        continue;
      }
      faults.Try([&] {
        fs::path songPath = SourcePath(src, *song, manifestName + " (song " + std::to_string(s + 1) + ")");
        Bytes bytes = ReadLimited(songPath, kSongLimit);
        // The same probe as in the check of a built issue, so a song that would be a problem there
        // already stops the build here.
        ModuleFacts facts = ProbeModule(bytes);
        if (!facts.loaded) throw InputError(songPath.string() + ": " + facts.refusal);
        issue.files.push_back({kSongFileNames[s], bytes});
      });
    }
  }
  // The driver files are generated, not taken from the sources, and go into each issue alike.
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) issue.files.push_back({driver.fileName, driver.bytes});
  // Its presence carries meaning: ReadLayout takes an issue without this file to use the built-in
  // layout, so it must not be written when the manifest says nothing of the layout.
  if (ownLayout) issue.files.push_back({kLayoutFileName, LayoutFile(layout)});
  issue.notes = faults.notes;
  issue.articleCount = count;
  if (!faults.errors.empty()) throw BuildErrors(faults.errors, faults.notes);
  return issue;
}

namespace {

// The issue's layout file when it has one: read strictly.
bool ReadLayout(const fs::path& issuePath, LayoutText& layout) {
  // True when the issue has its own layout file; otherwise layout becomes issue 1's. A faulty file
  // throws with its first problem rather than falling back, as a wrong article count would misread
  // the index.
  std::error_code error;
  // symlink_status looks at the link itself, so a link that leads nowhere counts as present and
  // goes on to ReadLimited instead of passing for an issue without a layout.
  if (!fs::exists(fs::symlink_status(issuePath / kLayoutFileName, error))) {
    layout = BuiltInLayoutText();
    return false;
  }
  std::vector<std::string> problems;
  if (!ParseLayout(ReadLimited(issuePath / kLayoutFileName, kLayoutLimit), layout, problems))
    throw InputError(problems.front());
  return true;
}

// Entries whose lines share records, a problem each: the reader shows such
// articles, but what is read back from them (an extract, an export) would
// repeat the records, up to 66 times each.
void CheckOverlaps(const std::vector<IndexEntry>& entries, std::vector<std::string>& problems) {
  // Sorts the entries by first line and goes through them once, comparing each with the one that
  // has reached furthest. Neighbours alone would not do: with 0 to 9, 5 to 7 and 8 to 12, the
  // third starts after the second ends but still lies inside the first. Entries that end before
  // they start hold no records and are left out.
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i].firstLine <= entries[i].endLine) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // Equal first lines are ordered by entry number, so the reports come out the same on each run.
    return entries[a].firstLine != entries[b].firstLine ? entries[a].firstLine < entries[b].firstLine : a < b;
  });
  size_t reach = order.empty() ? 0 : order.front();  // the entry that reaches furthest so far
  for (size_t k = 1; k < order.size(); k++) {
    const IndexEntry& e = entries[order[k]];
    // Both ends are inclusive, so starting on the record where another ends is already an overlap.
    if (e.firstLine <= entries[reach].endLine)
      problems.push_back(std::string(kIndexFileName) + " entry " + std::to_string(order[k] + 1) + ": lines " +
                         std::to_string(e.firstLine) + " to " + std::to_string(e.endLine) + " overlap entry " +
                         std::to_string(reach + 1) + "'s (" + std::to_string(entries[reach].firstLine) + " to " +
                         std::to_string(entries[reach].endLine) + ")");
    if (e.endLine > entries[reach].endLine) reach = order[k];
  }
}

}  // namespace

// Stricter than the check, which goes on after problems: here the first one is thrown, because
// text from a damaged index would be wrong without showing it.
IssueText ReadIssueText(const fs::path& issuePath) {
  std::vector<std::string> problems;
  IssueText issue;
  issue.ownLayout = ReadLayout(issuePath, issue.layout);
  Bytes indexBytes = ReadLimited(issuePath / kIndexFileName, kIndexLimit);
  std::vector<IndexEntry> entries = ParseIndex(indexBytes, problems, issue.layout.articleCount);
  // Overlaps are looked for only in an index that was read without problems, whose numbers can be
  // relied on. It also means that past the next line there are exactly articleCount entries, which
  // the indexing in the loop below needs.
  if (problems.empty()) CheckOverlaps(entries, problems);
  if (!problems.empty()) throw InputError(problems.front());
  Bytes lines = ReadLimited(issuePath / kLinesFileName, kLinesLimit);
  Bytes picture = ReadLimited(issuePath / kPictureFileName, kPictureFileLimit);
  if (picture.size() < kPictureFileBytes) throw InputError((issuePath / kPictureFileName).string() + ": too short");
  // Bytes after the picture are dropped here, whereas CheckBuiltIssue reports a file of any other
  // size as a problem.
  picture.resize(kPictureFileBytes);
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, picture.data(), picture.size());

  for (int n = 1; n <= issue.layout.articleCount; n++) {
    const IndexEntry& e = entries[static_cast<size_t>(n - 1)];
    IssueText::Article article{e.title, e.author, {}};
    for (long r = e.firstLine; r <= e.endLine; r++) {
      // The sign is tested before the cast, which would turn a negative number into a huge one.
      // The record must be there in full: record 0 needs 80 bytes, record 1 needs 160. An entry
      // that ends before it starts skips the loop and gives an article without lines.
      if (r < 0 || static_cast<size_t>(r + 1) * kRecord > lines.size())
        throw InputError(std::string(kLinesFileName) + ": article " + std::to_string(n) +
                         " reaches past the end of the file");
      CountedString s{};
      s.length = kLineWidth;
      std::copy(lines.begin() + r * static_cast<long>(kRecord), lines.begin() + (r + 1) * static_cast<long>(kRecord),
                s.chars);
      ScrambleString(s);
      // Lines are kept as stored, with font codes and padding and all kRecord bytes long; turning
      // them into markup is left to DecodeLine.
      article.lines.emplace_back(s.chars, s.chars + kRecord);
    }
    issue.articles.push_back(std::move(article));
  }
  issue.palette.assign(picture.begin(), picture.begin() + kPicturePaletteBytes);
  issue.indices.assign(picture.begin() + kPicturePaletteBytes, picture.end());
  return issue;
}

namespace {

// The layout's keys as the manifest says them; prefix comments each line out.
std::string LayoutKeys(const LayoutText& layout, const std::string& prefix) {
  // Writes what BuildIssue reads, so that extracting and building again gives the same menu and
  // closing screen. Labels, names and closing lines go back to markup through DecodeTitle before
  // they are quoted.
  std::ostringstream out;
  for (const LayoutText::Line& line : layout.lines) {
    out << prefix << "\n"
        << prefix << "[[menu]]\n"
        << prefix << "label = " << TomlString(DecodeTitle(line.label)) << "\n";
    // An article number other than 0 marks a line that leads straight to one article; with 0 the
    // line is a section and its items are listed.
    if (line.article) {
      out << prefix << "article = " << line.article << "\n";
      continue;
    }
    out << prefix << "articles = [";
    for (size_t k = 0; k < line.items.size(); k++) out << (k ? ", " : "") << line.items[k];
    out << "]\n";
    if (line.name != line.label) out << prefix << "name = " << TomlString(DecodeTitle(line.name)) << "\n";
  }
  out << prefix << "\n" << prefix << "[closing]\n" << prefix << "lines = [";
  for (size_t i = 0; i < layout.closing.size(); i++)
    out << (i ? "," : "") << "\n" << prefix << "  " << TomlString(DecodeTitle(layout.closing[i]));
  out << "\n" << prefix << "]\n";
  return out.str();
}

}  // namespace

// Everything is read and converted in memory and written by WriteFolder as the last step, so an
// issue that proves faulty on the way leaves no half-made sources behind.
void ExtractIssue(const fs::path& issuePath, const fs::path& out) {
  IssueText issue = ReadIssueText(issuePath);
  OutputFiles files;
  std::ostringstream manifest;
  manifest << "# Quillmar issue sources, extracted by qmpack.\n[issue]\n";
  // Title, picture and songs have to come before the first [[menu]] or [[article]]: in TOML a key
  // belongs to the table header above it.
  if (issue.ownLayout) manifest << "title = " << TomlString(DecodeTitle(issue.layout.title)) << "\n";
  manifest << "picture = \"picture.png\"\nsongs = [";
  for (int s = 0; s < kSongCount; s++) {
    Bytes song = ReadLimited(issuePath / kSongFileNames[s], kSongLimit);
    std::string name = "music/song" + std::to_string(s + 1) + "." + ModuleKind(song);
    files.Add(name, song);
    manifest << (s ? ", " : "") << TomlString(name);
  }
  manifest << "]\n";
  if (issue.ownLayout) {
    manifest << LayoutKeys(issue.layout, "");
  } else {
    // The built-in layout is shown as comments. Written as live keys it would make a rebuilt issue
    // count as having its own layout and gain a layout file.
    manifest << "\n# The issue has no layout of its own: the reader shows issue 1's main menu, sections and\n"
                "# closing screen, which are these (with a title = \"...\" in [issue]; see docs/AUTHORING.md).\n"
                "# title = "
             << TomlString(DecodeTitle(issue.layout.title)) << "\n"
             << LayoutKeys(issue.layout, "# ");
  }
  for (int n = 1; n <= issue.layout.articleCount; n++) {
    const IssueText::Article& a = issue.articles[static_cast<size_t>(n - 1)];
    char fileName[32];
    // At least two digits keep the names in order up to 99: article 7 is in articles/07.txt and
    // article 120 in articles/120.txt.
    std::snprintf(fileName, sizeof fileName, "articles/%02d.txt", n);
    manifest << "\n[[article]]\nnumber = " << n << "\ntitle = " << TomlString(DecodeTitle(a.title))
             << "\nauthor = " << TomlString(DecodeTitle(a.author)) << "\nfile = \"" << fileName << "\"\n";
    std::string text;
    // Each line ends in an LF, the last included, so SplitLines finds the same number of lines
    // when the text is built again, empty ones at the end among them.
    for (const Bytes& line : a.lines) text += DecodeLine(line) + "\n";
    files.Add(fileName, Bytes(text.begin(), text.end()));
  }
  std::string manifestText = manifest.str();
  files.Add("manifest.toml", Bytes(manifestText.begin(), manifestText.end()));
  files.Add("picture.png", PictureToPngBytes(issue.palette, issue.indices));
  WriteFolder(files.files, out);
}

std::string BuildSummary(const IssueFiles& issue) {
  size_t lines = 0;
  Bytes picture;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLinesFileName) lines = bytes.size() / kRecord;
    // A copy, because unscrambling works in place and the issue's own bytes must stay as they will
    // be written.
    if (name == kPictureFileName) picture = bytes;
  }
  std::string summary = std::to_string(issue.articleCount) + " articles, " + std::to_string(lines) + " lines";
  if (picture.size() == kPictureFileBytes) {
    uint32_t counter = kPictureScrambleStart;
    ScramblePictureBytes(counter, picture.data(), picture.size());
    bool used[256] = {};
    // Counts the distinct colour numbers on the screen, starting after the palette; palette
    // entries no pixel uses are not counted.
    for (size_t i = kPicturePaletteBytes; i < picture.size(); i++) used[picture[i]] = true;
    summary += ", " + std::to_string(std::count(used, used + 256, true)) + " colours, lowest contrast " +
               ContrastFigure(LowestTextContrast(picture));
  }
  return summary;
}

namespace {

// Declared ahead because CheckSources calls it. fromSources leaves out the warnings on long
// titles, long authors and unreachable articles, which the build has then given with the
// manifest's lines.
int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources);

// A source folder is built in memory into a private folder and checked
// there; the build's errors and notes come first, with their lines.
int CheckSources(const fs::path& src, std::ostream& report) {
  // Answers the number of problems, as CheckBuiltIssue does. When the build fails there are no
  // files to check, so its errors are the whole answer; when it succeeds, its notes are printed
  // ahead of the file check's report.
  IssueFiles issue;
  try {
    issue = BuildIssue(src);
  } catch (const BuildErrors& e) {
    for (const std::string& note : e.notes) report << "warning: " << note << "\n";
    for (const std::string& error : e.errors) report << "problem: " << error << "\n";
    report << e.errors.size() << " problem(s)\n";
    return static_cast<int>(e.errors.size());
  } catch (const InputError& e) {
    report << "problem: " << e.what() << "\n1 problem(s)\n";
    return 1;
  }
  for (const std::string& note : issue.notes) report << "warning: " << note << "\n";
  fs::path scratch = NewScratchFolder("qmpack-check");
  if (scratch.empty()) throw InputError("cannot make a folder to check the sources in");
  // Removes the scratch folder on each way out, including an exception from WriteIssue or the
  // check. The error_code form of remove_all keeps the destructor from throwing on a file system
  // error.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{scratch};
  fs::path built = scratch / "issue";
  WriteIssue(issue, built);
  return CheckBuiltIssue(built, report, true);
}

}  // namespace

int CheckIssue(const fs::path& issuePath, std::ostream& report) {
  std::error_code error;
  // A folder that holds both a manifest and an index is taken for a built issue, so the sources
  // beside it are not looked at.
  if (fs::exists(issuePath / "manifest.toml", error) && !fs::exists(issuePath / kIndexFileName, error))
    return CheckSources(issuePath, report);
  return CheckBuiltIssue(issuePath, report, false);
}

namespace {

int CheckBuiltIssue(const fs::path& issuePath, std::ostream& report, bool fromSources) {
  // Problems and warnings are gathered first and printed at the end. Only problems count towards
  // the answer, so an issue with warnings alone is still ok.
  std::vector<std::string> problems, warnings;
  // Each data file is read up to the most it may hold.
  auto read = [&](const char* name, Bytes& bytes, Limit limit) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(issuePath / name, error))) {
      problems.push_back(std::string(name) + ": missing");
      return false;
    }
    try {
      bytes = ReadLimited(issuePath / name, limit);
    } catch (const InputError& e) {
      // Named as every other problem: by the file's name in the issue.
      std::string message = e.what(), path = (issuePath / name).string();
      // ReadLimited's messages may start with the full path; that part is replaced by the plain
      // file name, so an issue checked in a scratch folder does not show the folder's path.
      if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
      problems.push_back(message);
      return false;
    }
    return true;
  };

  LayoutText layout = BuiltInLayoutText();
  bool ownLayout = false;
  {
    std::error_code error;
    Bytes bytes;
    if (fs::exists(fs::symlink_status(issuePath / kLayoutFileName, error)) &&
        read(kLayoutFileName, bytes, kLayoutLimit)) {
      ownLayout = true;
      // An unreadable layout is reported and then replaced by the built-in one, since ParseLayout
      // may have filled in just a part. The remaining checks need some article count, and its
      // effect is that the index is judged against issue 1's.
      if (!ParseLayout(bytes, layout, problems)) layout = BuiltInLayoutText();
    }
  }
  int count = layout.articleCount;
  Bytes index, lines, picture;
  std::vector<IndexEntry> entries;
  if (read(kIndexFileName, index, kIndexLimit)) {
    entries = ParseIndex(index, problems, count);
    CheckOverlaps(entries, problems);
  }
  // What the section menus cut, and who nobody can reach (the sources'
  // build has said so with the manifest's lines).
  if (!fromSources) {
    for (size_t i = 0; i < entries.size(); i++) {
      std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1) + " (line ";
      if (entries[i].title.size() > kMenuTitleChars)
        warnings.push_back(where + std::to_string(4 * i + 1) + "): the title has " +
                           std::to_string(entries[i].title.size()) + " characters, the section menu shows the first " +
                           std::to_string(kMenuTitleChars));
      if (entries[i].author.size() > kMenuAuthorChars)
        warnings.push_back(where + std::to_string(4 * i + 2) + "): the author has " +
                           std::to_string(entries[i].author.size()) + " characters, the section menu shows the first " +
                           std::to_string(kMenuAuthorChars));
    }
    std::vector<bool> reachable(static_cast<size_t>(count) + 1, false);
    for (int n : ReachableArticles(layout))
      if (n >= 1 && n <= count) reachable[static_cast<size_t>(n)] = true;
    for (int n = 1; n <= count; n++)
      if (!reachable[static_cast<size_t>(n)])
        warnings.push_back(std::string(ownLayout ? kLayoutFileName : "the built-in layout") + ": article " +
                           std::to_string(n) + " is in no menu line or section: nobody can reach it");
  }
  bool haveLines = read(kLinesFileName, lines, kLinesLimit);
  // A remainder means a record was cut short or bytes were added: 165 bytes are 2 records with 5
  // bytes over at offset 160. The incomplete record is left out of records below.
  if (haveLines && lines.size() % kRecord != 0)
    problems.push_back(std::string(kLinesFileName) + ": " + std::to_string(lines.size()) +
                       " bytes is not a whole number of 80-byte records (" + std::to_string(lines.size() % kRecord) +
                       " bytes over at offset " + std::to_string(lines.size() - lines.size() % kRecord) + ")");
  long records = static_cast<long>(lines.size() / kRecord);
  long totalLines = 0, longest = 0;
  int longestArticle = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    const IndexEntry& e = entries[i];
    std::string where = std::string(kIndexFileName) + " entry " + std::to_string(i + 1);
    if (e.firstLine > e.endLine)
      problems.push_back(where + ": first line " + std::to_string(e.firstLine) + " is after end line " +
                         std::to_string(e.endLine));
    if (haveLines && (e.firstLine < 0 || e.endLine >= records))
      problems.push_back(where + ": lines " + std::to_string(e.firstLine) + " to " + std::to_string(e.endLine) +
                         " are not inside quillmar.dt2 (" + std::to_string(records) + " records)");
    // Both ends are inclusive, hence the 1. An entry whose end lies before its start can give a
    // negative length, which counts as 0 in the total.
    long length = e.endLine - e.firstLine + 1;
    totalLines += std::max(0L, length);
    if (length > longest) {
      longest = length;
      longestArticle = static_cast<int>(i + 1);
    }
  }
  if (haveLines) {
    std::vector<ArticleText> texts;
    for (size_t i = 0; i < entries.size(); i++) {
      const IndexEntry& e = entries[i];
      ArticleText text{static_cast<int>(i + 1), DecodePlain(e.title), {}};
      // Ranges outside the file were reported above; here they are cut to the records that exist,
      // so the part of an article that is there still has its text checked.
      for (long r = std::max(0L, e.firstLine); r <= e.endLine && r < records; r++) {
        CountedString s{};
        s.length = kLineWidth;
        std::copy(lines.begin() + r * static_cast<long>(kRecord), lines.begin() + (r + 1) * static_cast<long>(kRecord),
                  s.chars);
        ScrambleString(s);
        text.lines.push_back(DecodeLine(Bytes(s.chars, s.chars + kRecord)));
      }
      texts.push_back(std::move(text));
    }
    // Called once with all articles, after the loop, and adds its findings to the same list of
    // problems.
    CheckArticleTexts(texts, problems);
  }
  if (!index.empty() && entries.size() != static_cast<size_t>(count))
    problems.push_back(std::string(kIndexFileName) + ": " + std::to_string(entries.size()) +
                       " entries, the issue has " + std::to_string(count));

  double lowestContrast = 0;
  if (read(kPictureFileName, picture, kPictureFileLimit)) {
    // The size must match exactly before the picture is touched, as the palette loop and
    // LowestTextContrast index into it without checks of their own.
    if (picture.size() != kPictureFileBytes) {
      problems.push_back(std::string(kPictureFileName) + ": " + std::to_string(picture.size()) +
                         " bytes, a picture file has 307,968");
    } else {
      uint32_t counter = kPictureScrambleStart;
      ScramblePictureBytes(counter, picture.data(), picture.size());
      for (uint32_t i = 0; i < kPicturePaletteBytes; i++)
        if (picture[i] > 63)
          problems.push_back(std::string(kPictureFileName) + " offset " + std::to_string(i) + ": palette component " +
                             std::to_string(picture[i]) + " is above 63");
      lowestContrast = LowestTextContrast(picture);
    }
  }

  std::vector<ModuleFacts> songs;
  for (int s = 0; s < kSongCount; s++) {
    Bytes bytes;
    if (!read(kSongFileNames[s], bytes, kSongLimit)) continue;
    ModuleFacts facts = ProbeModule(bytes);
    if (!facts.loaded) problems.push_back(std::string(kSongFileNames[s]) + ": " + facts.refusal);
    songs.push_back(facts);
  }
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) {
    Bytes bytes;
    if (!read(driver.fileName.c_str(), bytes, kDriverLimit)) continue;
    SoundCardInfo info;
    // 0 stands for a valid file; other codes go into the message as they are.
    uint16_t code = ParseSoundDriverFile(bytes, info);
    if (code != 0)
      problems.push_back(driver.fileName + ": not a valid sound driver file (loader code " + std::to_string(code) +
                         ")");
  }

  for (const std::string& w : warnings) report << "warning: " << w << "\n";
  for (const std::string& p : problems) report << "problem: " << p << "\n";
  report << "articles: " << entries.size() << "\n";
  report << "layout: " << (ownLayout ? "the issue's own (quillmar.dt6)" : "issue 1's, built in") << ", "
         << layout.lines.size() << " menu lines\n";
  report << "lines: " << totalLines << " (" << records << " records)\n";
  if (longestArticle)
    report << "longest article: " << longestArticle << " \""
           << DecodePlain(entries[static_cast<size_t>(longestArticle - 1)].title) << "\", " << longest << " lines\n";
  report << "lowest contrast of white text (rows 6 to 24): " << ContrastFigure(lowestContrast) << "\n";
  for (size_t s = 0; s < songs.size(); s++)
    report << "song " << s + 1 << ": " << std::fixed << std::setprecision(1) << songs[s].seconds << " s, "
           << songs[s].channels << " channels\n";
  report << (problems.empty() ? "ok\n" : std::to_string(problems.size()) + " problem(s)\n");
  // The number of problems, so 0 means the issue passed.
  return static_cast<int>(problems.size());
}

}  // namespace

}  // namespace qmpack
