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
#include "program/content/issue_files.h"
#include "program/content/line_record.h"
#include "program/graphics/picture_file.h"
#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"
#include "backends/common/sound_driver_file.h"
#include "tools/qmpack/content_checks.h"

namespace qmpack {

namespace {

constexpr size_t kRecord = kLineWidth;

// A path from the manifest: relative, never climbing out of the sources,
// and leading (through any links) to a place inside them.
fs::path SourcePath(const fs::path& src, const std::string& relative, const std::string& where) {
  fs::path p(relative);
  if (relative.empty() || p.is_absolute()) throw InputError(where + ": the path must be relative to the manifest");
  for (const auto& part : p)
    if (part == "..") throw InputError(where + ": the path must not contain \"..\"");
  InsideSources(src, src / p, where);
  return src / p;
}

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

void AppendNumber(Bytes& index, long n) {
  std::string text = std::to_string(n);
  index.insert(index.end(), text.begin(), text.end());
  index.push_back(13);
  index.push_back(10);
}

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
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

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
  ModuleFacts facts;
  soundkit::ModuleCost cost;
  switch (soundkit::CheckModuleCost(bytes.data(), bytes.size(), cost)) {
    case 0: break;
    case 1:
      facts.refusal = "claims " + std::to_string(cost.channels) + " channels, the player has 1 to 32";
      return facts;
    case 3: facts.refusal = "not a module the player reads"; return facts;
    default:
      facts.refusal = "needs more memory than the player has for a song (its patterns claim " +
                      std::to_string(cost.patternCells) + " cells, the most is " +
                      std::to_string(soundkit::kMaxModulePatternCells) + ")";
      return facts;
  }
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
  std::string type = ProbeModule(bytes).type;
  bool plain = !type.empty() && type.size() <= 8 && std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
  return plain ? type : "mod";
}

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
  long firstLine = 0, endLine = 0;
};

// Reads quillmar.dt0 strictly: every entry's four lines, labels, numbers.
std::vector<IndexEntry> ParseIndex(const Bytes& bytes, std::vector<std::string>& problems) {
  std::vector<IndexEntry> entries;
  size_t at = 0;
  for (int n = 1; n <= kArticleCount; n++) {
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
  if (at < bytes.size() && static_cast<int>(entries.size()) == kArticleCount)
    problems.push_back(std::string(kIndexFileName) + " offset " + std::to_string(at) + ": bytes after the 66th entry");
  return entries;
}

// Keys a manifest table may hold; any other is named with its line.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& what,
                       const std::string& manifestName) {
  for (auto&& [key, value] : table) {
    bool ok = false;
    for (const char* k : known) ok = ok || key.str() == k;
    if (ok) continue;
    std::string names;
    for (const char* k : known) names += std::string(names.empty() ? "" : ", ") + k;
    std::string where = manifestName;
    if (key.source().begin.line) where += ":" + std::to_string(key.source().begin.line);
    throw InputError(where + ": unknown key \"" + std::string(key.str()) + "\" in " + what + " (it may hold " + names +
                     ")");
  }
}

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
  double lowest = 1e9;
  for (int row = 6; row <= 24; row++)
    for (int col = 0; col < 80; col++) {
      double sum[3] = {0, 0, 0};
      for (int y = 16 * row; y < 16 * row + 16; y++)
        for (int x = 8 * col; x < 8 * col + 8; x++) {
          uint8_t colour = picture[kPicturePaletteBytes + static_cast<size_t>(y) * 640 + x];
          // Entries 128 to 254 always show white.
          for (int c = 0; c < 3; c++) {
            uint8_t v = (colour >= 128 && colour <= 254) ? 63 : (picture[3 * colour + c] & 63);
            sum[c] += (v << 2) | (v >> 4);
          }
        }
      for (double& s : sum) s /= 128.0;
      double ratio = 1.05 / (Luminance(sum) + 0.05);
      lowest = std::min(lowest, ratio);
    }
  return lowest;
}

std::string ContrastFigure(double contrast) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << contrast << ":1" << (contrast < 7 ? "  (below 7:1)" : "");
  return text.str();
}

}  // namespace

IssueFiles BuildIssue(const fs::path& src) {
  fs::path manifestPath = src / "manifest.toml";
  InsideSources(src, manifestPath, manifestPath.string());
  Bytes manifestBytes = ReadLimited(manifestPath, kManifestLimit);
  std::string manifestText(manifestBytes.begin(), manifestBytes.end());
  CheckManifestShape(manifestText, manifestPath.string());
  toml::table manifest;
  try {
    manifest = toml::parse(manifestText, manifestPath.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream message;
    message << manifestPath.string() << ":" << e.source().begin.line << ": " << e.description();
    throw InputError(message.str());
  }
  std::string manifestName = manifestPath.string();
  RefuseUnknownKeys(manifest, {"issue", "article"}, "the manifest", manifestName);
  if (const toml::table* issueTable = manifest["issue"].as_table())
    RefuseUnknownKeys(*issueTable, {"picture", "songs"}, "[issue]", manifestName);
  const toml::array* articles = manifest["article"].as_array();
  // Each article's keys, and each number once, before the count.
  if (articles) {
    std::map<int64_t, long> numberLines;
    for (const toml::node& node : *articles) {
      const toml::table* entry = node.as_table();
      if (!entry) continue;
      RefuseUnknownKeys(*entry, {"number", "title", "author", "file"}, "[[article]]", manifestName);
      const toml::node* number = entry->get("number");
      if (!number || !number->is_integer()) continue;
      int64_t n = number->value<int64_t>().value_or(0);
      long line = static_cast<long>(number->source().begin.line);
      auto [seen, fresh] = numberLines.emplace(n, line);
      if (!fresh)
        throw InputError(manifestName + ":" + std::to_string(line) + ": article " + std::to_string(n) +
                         " appears twice (lines " + std::to_string(seen->second) + " and " + std::to_string(line) +
                         ")");
    }
  }
  size_t count = articles ? articles->size() : 0;
  if (count != kArticleCount)
    throw InputError(manifestName + ": lists " + std::to_string(count) + " articles, an issue has exactly 66");

  Bytes index, lines;
  long record = 0;
  for (int n = 1; n <= kArticleCount; n++) {
    const toml::table* entry = (*articles)[static_cast<size_t>(n - 1)].as_table();
    std::string where = manifestName + " article " + std::to_string(n);
    if (entry && entry->source().begin.line) where = manifestName + ":" + std::to_string(entry->source().begin.line);
    if (!entry) throw InputError(where + ": not a table");
    auto number = (*entry)["number"].value<int64_t>();
    auto title = (*entry)["title"].value<std::string>();
    auto author = (*entry)["author"].value<std::string>();
    auto file = (*entry)["file"].value<std::string>();
    if (!number || *number != n) throw InputError(where + ": expected article number " + std::to_string(n));
    if (!title || !author || !file) throw InputError(where + ": an article needs title, author and file");
    AppendIndexLine(index, "Title: ", EncodePlain(*title, where + " (title)"), where + " (title)");
    AppendIndexLine(index, "Author: ", EncodePlain(*author, where + " (author)"), where + " (author)");

    fs::path textPath = SourcePath(src, *file, where);
    std::vector<std::string> text = SplitLines(ReadLimited(textPath, kArticleLimit));
    if (text.empty()) throw InputError(textPath.string() + ": an article needs at least one line");
    long first = record;
    for (size_t i = 0; i < text.size(); i++) {
      std::string lineWhere = textPath.string() + ":" + std::to_string(i + 1);
      Bytes line = EncodeLine(text[i], lineWhere);
      if (line.size() > kRecord) {
        long codes = std::count_if(line.begin(), line.end(), [](uint8_t b) { return b >= 1 && b <= 7; });
        std::string message = lineWhere + ": the line holds " + std::to_string(line.size()) + " bytes";
        if (codes > 0) message += " with its " + std::to_string(codes) + (codes == 1 ? " font code" : " font codes");
        message += ", a record holds 80";
        if (codes > 0) message += " (font codes take no cells on screen but do take bytes)";
        throw InputError(message);
      }
      CountedString s{};
      s.length = static_cast<uint8_t>(line.size());
      std::copy(line.begin(), line.end(), s.chars);
      PadToWidth(s, kLineWidth);
      ScrambleString(s);
      lines.insert(lines.end(), s.chars, s.chars + kRecord);
      record++;
    }
    if (record - 1 > 32767) throw InputError(textPath.string() + ": the issue holds more than 32,768 lines");
    AppendNumber(index, first);
    AppendNumber(index, record - 1);
  }

  IssueFiles issue;
  issue.files.push_back({kIndexFileName, index});
  auto picture = manifest["issue"]["picture"].value<std::string>();
  if (!picture) throw InputError(manifestName + ": [issue] needs picture = \"...\"");
  Bytes palette, indices;
  PictureFromPng(SourcePath(src, *picture, manifestName + " (picture)"), palette, indices);
  issue.files.push_back({kPictureFileName, PictureFile(palette, indices)});
  issue.files.push_back({kLinesFileName, lines});
  const toml::array* songs = manifest["issue"]["songs"].as_array();
  if (!songs || songs->size() != kSongCount)
    throw InputError(manifestName + ": [issue] needs songs = [three module files]");
  for (int s = 0; s < kSongCount; s++) {
    auto song = (*songs)[static_cast<size_t>(s)].value<std::string>();
    if (!song) throw InputError(manifestName + ": song " + std::to_string(s + 1) + " is not a file name");
    fs::path songPath = SourcePath(src, *song, manifestName + " (song " + std::to_string(s + 1) + ")");
    Bytes bytes = ReadLimited(songPath, kSongLimit);
    ModuleFacts facts = ProbeModule(bytes);
    if (!facts.loaded) throw InputError(songPath.string() + ": " + facts.refusal);
    issue.files.push_back({kSongFileNames[s], bytes});
  }
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) issue.files.push_back({driver.fileName, driver.bytes});
  return issue;
}

// Entries whose lines share records, a problem each: the reader shows such
// articles, but what is read back from them (an extract, an export) would
// repeat the records, up to 66 times each.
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

IssueText ReadIssueText(const fs::path& issuePath) {
  std::vector<std::string> problems;
  Bytes indexBytes = ReadLimited(issuePath / kIndexFileName, kIndexLimit);
  std::vector<IndexEntry> entries = ParseIndex(indexBytes, problems);
  if (problems.empty()) CheckOverlaps(entries, problems);
  if (!problems.empty()) throw InputError(problems.front());
  Bytes lines = ReadLimited(issuePath / kLinesFileName, kLinesLimit);
  Bytes picture = ReadLimited(issuePath / kPictureFileName, kPictureFileLimit);
  if (picture.size() < kPictureFileBytes) throw InputError((issuePath / kPictureFileName).string() + ": too short");
  picture.resize(kPictureFileBytes);
  uint32_t counter = kPictureScrambleStart;
  ScramblePictureBytes(counter, picture.data(), picture.size());

  IssueText issue;
  for (int n = 1; n <= kArticleCount; n++) {
    const IndexEntry& e = entries[static_cast<size_t>(n - 1)];
    IssueText::Article article{e.title, e.author, {}};
    for (long r = e.firstLine; r <= e.endLine; r++) {
      if (r < 0 || static_cast<size_t>(r + 1) * kRecord > lines.size())
        throw InputError(std::string(kLinesFileName) + ": article " + std::to_string(n) +
                         " reaches past the end of the file");
      CountedString s{};
      s.length = kLineWidth;
      std::copy(lines.begin() + r * static_cast<long>(kRecord), lines.begin() + (r + 1) * static_cast<long>(kRecord),
                s.chars);
      ScrambleString(s);
      article.lines.emplace_back(s.chars, s.chars + kRecord);
    }
    issue.articles.push_back(std::move(article));
  }
  issue.palette.assign(picture.begin(), picture.begin() + kPicturePaletteBytes);
  issue.indices.assign(picture.begin() + kPicturePaletteBytes, picture.end());
  return issue;
}

void ExtractIssue(const fs::path& issuePath, const fs::path& out) {
  IssueText issue = ReadIssueText(issuePath);
  OutputFiles files;
  std::ostringstream manifest;
  manifest << "# Quillmar issue sources, extracted by qmpack.\n[issue]\npicture = \"picture.png\"\nsongs = [";
  for (int s = 0; s < kSongCount; s++) {
    Bytes song = ReadLimited(issuePath / kSongFileNames[s], kSongLimit);
    std::string name = "music/song" + std::to_string(s + 1) + "." + ModuleKind(song);
    files.Add(name, song);
    manifest << (s ? ", " : "") << TomlString(name);
  }
  manifest << "]\n";
  for (int n = 1; n <= kArticleCount; n++) {
    const IssueText::Article& a = issue.articles[static_cast<size_t>(n - 1)];
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "articles/%02d.txt", n);
    manifest << "\n[[article]]\nnumber = " << n << "\ntitle = " << TomlString(DecodePlain(a.title))
             << "\nauthor = " << TomlString(DecodePlain(a.author)) << "\nfile = \"" << fileName << "\"\n";
    std::string text;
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
    if (name == kPictureFileName) picture = bytes;
  }
  std::string summary = std::to_string(kArticleCount) + " articles, " + std::to_string(lines) + " lines";
  if (picture.size() == kPictureFileBytes) {
    uint32_t counter = kPictureScrambleStart;
    ScramblePictureBytes(counter, picture.data(), picture.size());
    bool used[256] = {};
    for (size_t i = kPicturePaletteBytes; i < picture.size(); i++) used[picture[i]] = true;
    summary += ", " + std::to_string(std::count(used, used + 256, true)) + " colours, lowest contrast " +
               ContrastFigure(LowestTextContrast(picture));
  }
  return summary;
}

int CheckIssue(const fs::path& issuePath, std::ostream& report) {
  std::vector<std::string> problems;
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
      if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
      problems.push_back(message);
      return false;
    }
    return true;
  };

  Bytes index, lines, picture;
  std::vector<IndexEntry> entries;
  if (read(kIndexFileName, index, kIndexLimit)) {
    entries = ParseIndex(index, problems);
    CheckOverlaps(entries, problems);
  }
  bool haveLines = read(kLinesFileName, lines, kLinesLimit);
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
    long count = e.endLine - e.firstLine + 1;
    totalLines += std::max(0L, count);
    if (count > longest) {
      longest = count;
      longestArticle = static_cast<int>(i + 1);
    }
  }
  if (haveLines) {
    std::vector<ArticleText> texts;
    for (size_t i = 0; i < entries.size(); i++) {
      const IndexEntry& e = entries[i];
      ArticleText text{static_cast<int>(i + 1), DecodePlain(e.title), {}};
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
    CheckArticleTexts(texts, problems);
  }
  if (!index.empty() && entries.size() != static_cast<size_t>(kArticleCount))
    problems.push_back(std::string(kIndexFileName) + ": " + std::to_string(entries.size()) +
                       " entries, an issue has 66");

  double lowestContrast = 0;
  if (read(kPictureFileName, picture, kPictureFileLimit)) {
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
    uint16_t code = ParseSoundDriverFile(bytes, info);
    if (code != 0)
      problems.push_back(driver.fileName + ": not a valid sound driver file (loader code " + std::to_string(code) +
                         ")");
  }

  for (const std::string& p : problems) report << "problem: " << p << "\n";
  report << "articles: " << entries.size() << "\n";
  report << "lines: " << totalLines << " (" << records << " records)\n";
  if (longestArticle)
    report << "longest article: " << longestArticle << " \""
           << DecodePlain(entries[static_cast<size_t>(longestArticle - 1)].title) << "\", " << longest << " lines\n";
  report << "lowest contrast of white text (rows 6 to 24): " << ContrastFigure(lowestContrast) << "\n";
  for (size_t s = 0; s < songs.size(); s++)
    report << "song " << s + 1 << ": " << std::fixed << std::setprecision(1) << songs[s].seconds << " s, "
           << songs[s].channels << " channels\n";
  report << (problems.empty() ? "ok\n" : std::to_string(problems.size()) + " problem(s)\n");
  return static_cast<int>(problems.size());
}

}  // namespace qmpack
