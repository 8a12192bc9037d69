// What the build's steps share to read the manifest: the faults gathered on
// the way, the places named in messages, the paths and texts it gives. Only
// qmpack's build includes it.
#pragma once
#include <toml++/toml.h>

#include <initializer_list>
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
