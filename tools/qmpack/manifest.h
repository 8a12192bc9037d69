// What the build's steps share to read the manifest: the faults gathered on
// the way, the places named in messages, the paths and texts it gives. Only
// qmpack's build includes it.
#pragma once
#include <toml++/toml.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"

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

// What the build's steps share: where the sources are, the manifest, its
// [[article]] tables by number and the faults found so far.
struct Sources {
  fs::path folder;
  std::string manifestName;  // the manifest's path, as messages name it
  toml::table manifest;
  const toml::table* issue = nullptr;  // [issue]
  std::map<int64_t, const toml::table*> articles;
  int count = 0;  // the highest article number: the issue's articles
  Faults faults;
};

// Reads and parses folder's manifest.toml (InputError when it cannot be) and
// refuses unknown keys at its top and in [issue].
void ReadManifest(Sources& sources);
// The [[article]] tables by number: each number once, 1 to the count with
// none left out.
void NumberArticles(Sources& sources);
// The layout: the issue's own when the manifest says any of it (ownLayout),
// what it does not say issue 1's (manifest_layout.cpp).
LayoutText ManifestLayout(Sources& sources, bool& ownLayout);

// A path from the manifest: relative, never climbing out of the sources,
// and leading (through any links) to a place inside them.
fs::path SourcePath(const fs::path& src, const std::string& relative, const std::string& where);
// Keys a manifest table may hold; any other is named with its line.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& what,
                       const std::string& manifestName);
// A node's place: "file:line, column c" (the file alone when it has none).
std::string At(const std::string& file, const toml::node& node);
// The column of a string's first character: one after its opening quote.
int TextColumn(const toml::node& node);
// A text of the layout from the manifest: markup as in articles.
bool LayoutString(const toml::node* node, const std::string& file, const std::string& what, Bytes& out, Faults& faults);

}  // namespace qmpack
