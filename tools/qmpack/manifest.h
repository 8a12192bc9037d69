// What the build's steps share to read the sources: the faults gathered on
// the way, the places named in messages, the articles with what their
// manifest table or front matter says. Only qmpack's build includes it.
#pragma once
#include <toml++/toml.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"
#include "tools/qmpack/source_files.h"
#include "tools/qmpack/text.h"

namespace qmpack {

// Every fault of a build, gathered so that one run names them all.
struct Faults {
  std::vector<std::string> errors, notes;
  // Runs step; an InputError it throws becomes one more error.
  template <typename Step>
  bool Try(Step&& step) {
    try {
      step();
      return true;
    } catch (const InputError& e) {
      errors.push_back(e.what());
      return false;
    }
  }
};

// A text the sources give (a title, an author) and where it starts.
struct SourceText {
  bool given = false;
  std::string text;
  long line = 0, column = 0;  // of its first character
};

// One article as its sources give it.
struct SourceArticle {
  std::string file;   // its text file, relative to the source folder
  std::string place;  // what names it in messages: its table's line, or its file
  SourceText title, author;
  bool frontMatter = false;  // title and author come from the file's front matter
  bool wrap = false;         // its paragraphs are joined and wrapped
  bool cp437 = false;        // its file is code page 437's bytes
  bool read = false;         // bytes holds the file (front matter read), from body on
  Bytes bytes;
  size_t body = 0;
  long bodyLine = 1;
};

// What the build's steps share: where the sources are, the manifest, the
// articles by number and the faults found so far.
struct Sources {
  fs::path folder;
  std::unique_ptr<SourceFolder> files;
  std::string manifestName;  // the manifest's path, as messages name it
  toml::table manifest;
  const toml::table* issue = nullptr;  // [issue]
  std::map<int, SourceArticle> articles;
  std::map<std::string, int> byFile;  // an article's number by its file's names
  bool frontMatter = false;           // the articles are articles/*.txt, each with its front matter
  int count = 0;                      // the highest article number: the issue's articles
  bool strict = false;                // a character written as its near text is an error
  Faults faults;
  std::map<std::string, TextFaults> texts;  // what encoding met, by file
  // The faults of the file named so (made with strict when first asked).
  TextFaults& TextsOf(const std::string& file);
};

// Reads and parses folder's manifest.toml (InputError when it cannot be) and
// refuses unknown keys at its top and in [issue].
void ReadManifest(Sources& sources);
// The articles by number (articles.cpp): the [[article]] tables, each number
// once, 1 to the count with none left out; or, with no tables, the files of
// articles/ (*.txt) in the order of their names, each with its front matter.
void NumberArticles(Sources& sources);
// The layout: the issue's own when the manifest says any of it (ownLayout),
// what it does not say issue 1's (manifest_layout.cpp).
LayoutText ManifestLayout(Sources& sources, bool& ownLayout);
// An article's text as records of code page 437 (article_text.cpp), and
// for each the line of its file it starts on.
struct ArticleRecords {
  std::vector<Bytes> records;
  std::vector<long> lines;
  bool refused = false;  // the file could not be read as text (its error is given)
};
ArticleRecords ReadArticleText(Sources& sources, SourceArticle& article);

// A path from the manifest, relative and never climbing out of the sources
// (InputError naming where when it does), as the source folder reads it.
std::string SourcePath(const std::string& relative, const std::string& where);
// Keys a table may hold; any other is named with its line (lines after
// the start of file, as for front matter).
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& what,
                       const std::string& file, long lineOffset = 0);
// A node's place: "file:line:column" (the file alone when it has none).
std::string At(const std::string& file, const toml::node& node);
// The column of a string's first character: one after its opening quote.
int TextColumn(const toml::node& node);
// A text of the layout from the manifest: markup as in articles.
bool LayoutString(Sources& sources, const toml::node* node, const std::string& what, Bytes& out);
// The text a source text gives, encoded with its file's faults.
Bytes EncodeSourceText(Sources& sources, const std::string& file, const SourceText& text);

}  // namespace qmpack
