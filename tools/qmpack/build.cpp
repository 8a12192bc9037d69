// qmpack build: the sources under a folder (the manifest and what it names)
// to an issue's data files, every error of a build named in one run.
#include <toml++/toml.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "program/content/article_index.h"
#include "program/content/issue_files.h"
#include "program/content/issue_layout.h"
#include "program/graphics/picture_file.h"
#include "backends/common/sound_driver_file.h"
#include "tools/qmpack/data_files.h"
#include "tools/qmpack/layout.h"
#include "tools/qmpack/manifest.h"

namespace qmpack {

namespace {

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

// An article's text: a UTF-8 byte-order mark skipped, tabs expanded to the
// next multiple of 8 cells (font codes take none), each with a note.
std::vector<std::string> ArticleLines(const Bytes& bytes, const std::string& file, Faults& faults) {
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
        do {
          out += ' ';
          cells++;
        } while (cells % 8 != 0);
        continue;
      }
      out += line[i];
      if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
      if (c == '{') {
        // {{ is one cell, {xHH} one, a font code {1} to {7} none.
        size_t close = line.find('}', i);
        if (i + 1 < line.size() && line[i + 1] == '{') {
          out += '{';
          i++;
        } else if (close != std::string::npos && close - i <= 4) {
          out += line.substr(i + 1, close - i);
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
    message << manifestPath.string() << ":" << e.source().begin.line << ", column " << e.source().begin.column << ": "
            << e.description();
    throw InputError(message.str());
  }
  std::string manifestName = manifestPath.string();
  Faults faults;
  faults.Try([&] {
    RefuseUnknownKeys(manifest, {"issue", "article", "menu", "closing"}, "the manifest", manifestName);
  });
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
      if (n < 1 || n > kMaxArticles) {
        faults.errors.push_back(At(manifestName, *number) + ": article number " + std::to_string(n) +
                                " is outside 1 to " + std::to_string(kMaxArticles));
        continue;
      }
      auto [seen, fresh] = byNumber.emplace(n, entry);
      if (!fresh) {
        long first = static_cast<long>(seen->second->get("number")->source().begin.line);
        faults.errors.push_back(manifestName + ":" + std::to_string(line) + ": article " + std::to_string(n) +
                                " appears twice (lines " + std::to_string(first) + " and " + std::to_string(line) +
                                ")");
      }
    }
  }
  int count = byNumber.empty() ? 0 : static_cast<int>(byNumber.rbegin()->first);
  {
    std::string missing;
    int missingCount = 0;
    for (int n = 1; n <= count; n++)
      if (!byNumber.count(n)) {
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
  LayoutText layout = BuiltInLayoutText();
  layout.articleCount = count;
  if (!ownLayout && count != kArticleCount)
    faults.errors.push_back(manifestName + ": lists " + std::to_string(byNumber.size()) +
                            " articles, an issue has exactly 66 unless its [[menu]] says where they go");
  if (titleNode && LayoutString(titleNode, manifestName, "the title", layout.title, faults) &&
      Cells(layout.title) > kMaxTitleCells)
    faults.errors.push_back(At(manifestName, *titleNode) + ": the title takes " + std::to_string(Cells(layout.title)) +
                            " cells, the main menu has room for " + std::to_string(kMaxTitleCells));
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
      if (!LayoutString(entry->get("label"), manifestName, "the label", line.label, faults)) {
        if (!entry->get("label")) faults.errors.push_back(where + ": a menu line needs label = \"...\"");
      } else if (Cells(line.label) > kMaxLabelCells) {
        faults.errors.push_back(At(manifestName, *entry->get("label")) + ": the label takes " +
                                std::to_string(Cells(line.label)) + " cells, a menu line has room for " +
                                std::to_string(kMaxLabelCells));
      }
      const toml::node* one = entry->get("article");
      const toml::node* many = entry->get("articles");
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
      layout.lines.push_back(line);
    }
  } else if (ownLayout && count != kArticleCount) {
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
  long record = 0;
  std::vector<bool> reachable(static_cast<size_t>(count) + 1, false);
  for (int n : ReachableArticles(layout))
    if (n >= 1 && n <= count) reachable[static_cast<size_t>(n)] = true;
  for (int n = 1; n <= count; n++) {
    auto found = byNumber.find(n);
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
      if (text.empty()) throw InputError(textPath.string() + ": an article needs at least one line");
      for (size_t i = 0; i < text.size(); i++) {
        std::string lineWhere = textPath.string() + ":" + std::to_string(i + 1);
        Bytes line;
        if (!faults.Try([&] { line = EncodeLine(text[i], lineWhere); })) {
          record++;
          continue;
        }
        if (line.size() > kRecord) {
          long codes = std::count_if(line.begin(), line.end(), [](uint8_t b) { return b >= 1 && b <= 7; });
          std::string message = lineWhere + ": the line holds " + std::to_string(line.size()) + " bytes";
          if (codes > 0) message += " with its " + std::to_string(codes) + (codes == 1 ? " font code" : " font codes");
          message += ", a record holds 80";
          if (codes > 0) message += " (font codes take no cells on screen but do take bytes)";
          faults.errors.push_back(message);
          line.resize(kRecord);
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
    });
    if (record == first) record++, lines.resize(lines.size() + kRecord);  // keeps the next articles' numbers
    AppendIndexNumber(index, first);
    AppendIndexNumber(index, record - 1);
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
        ModuleFacts facts = ProbeModule(bytes);
        if (!facts.loaded) throw InputError(songPath.string() + ": " + facts.refusal);
        issue.files.push_back({kSongFileNames[s], bytes});
      });
    }
  }
  for (const DriverFileImage& driver : BuildSoundDriverFiles()) issue.files.push_back({driver.fileName, driver.bytes});
  if (ownLayout) issue.files.push_back({kLayoutFileName, LayoutFile(layout)});
  issue.notes = faults.notes;
  issue.articleCount = count;
  if (!faults.errors.empty()) throw BuildErrors(faults.errors, faults.notes);
  return issue;
}

std::string BuildSummary(const IssueFiles& issue) {
  size_t lines = 0;
  Bytes picture;
  for (const auto& [name, bytes] : issue.files) {
    if (name == kLinesFileName) lines = bytes.size() / kRecord;
    if (name == kPictureFileName) picture = bytes;
  }
  std::string summary = std::to_string(issue.articleCount) + " articles, " + std::to_string(lines) + " lines";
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

}  // namespace qmpack
