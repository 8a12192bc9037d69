// What the build's steps share to read the manifest: its paths, its keys,
// its places, its texts, and the faults gathered on the way.
#include "tools/qmpack/manifest.h"

namespace qmpack {

fs::path SourcePath(const fs::path& src, const std::string& relative, const std::string& where) {
  fs::path p(relative);
  if (relative.empty() || p.is_absolute()) throw InputError(where + ": the path must be relative to the manifest");
  for (const auto& part : p)
    if (part == "..") throw InputError(where + ": the path must not contain \"..\"");
  InsideSources(src, src / p, where);
  return src / p;
}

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

std::string At(const std::string& file, const toml::node& node) {
  const toml::source_region& where = node.source();
  if (!where.begin.line) return file;
  return file + ":" + std::to_string(where.begin.line) + ", column " + std::to_string(where.begin.column);
}

int TextColumn(const toml::node& node) { return static_cast<int>(node.source().begin.column) + 1; }

bool LayoutString(const toml::node* node, const std::string& file, const std::string& what, Bytes& out,
                  Faults& faults) {
  if (!node) return false;
  auto text = node->value<std::string>();
  if (!text) {
    faults.errors.push_back(At(file, *node) + ": " + what + " must be a string");
    return false;
  }
  return faults.Try(
      [&] { out = EncodeTitle(*text, file + ":" + std::to_string(node->source().begin.line), TextColumn(*node)); });
}

}  // namespace qmpack
