// What the build's steps share to read the manifest: its paths, its keys,
// its places, its texts, and the faults gathered on the way.
#include "tools/qmpack/manifest.h"

#include <sstream>

#include "program/content/article_index.h"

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

void ReadManifest(Sources& sources) {
  fs::path manifestPath = sources.folder / "manifest.toml";
  sources.manifestName = manifestPath.string();
  InsideSources(sources.folder, manifestPath, sources.manifestName);
  Bytes manifestBytes = ReadLimited(manifestPath, kManifestLimit);
  std::string manifestText(manifestBytes.begin(), manifestBytes.end());
  CheckManifestShape(manifestText, sources.manifestName);
  try {
    sources.manifest = toml::parse(manifestText, sources.manifestName);
  } catch (const toml::parse_error& e) {
    std::ostringstream message;
    message << sources.manifestName << ":" << e.source().begin.line << ", column " << e.source().begin.column << ": "
            << e.description();
    throw InputError(message.str());
  }
  const std::string& name = sources.manifestName;
  sources.faults.Try([&] {
    RefuseUnknownKeys(sources.manifest, {"issue", "article", "menu", "closing"}, "the manifest", name);
  });
  sources.issue = sources.manifest["issue"].as_table();
  if (sources.issue)
    sources.faults.Try([&] {
      RefuseUnknownKeys(*sources.issue, {"picture", "songs", "title", "name", "description", "version", "date"},
                        "[issue]", name);
    });
}

namespace {

// One [[article]] table, filed by its number.
void NumberArticle(Sources& sources, const toml::table& entry) {
  const std::string& name = sources.manifestName;
  Faults& faults = sources.faults;
  faults.Try([&] { RefuseUnknownKeys(entry, {"number", "title", "author", "file"}, "[[article]]", name); });
  const toml::node* number = entry.get("number");
  if (!number || !number->is_integer()) {
    faults.errors.push_back(At(name, entry) + ": an article needs number = N");
    return;
  }
  int64_t n = number->value<int64_t>().value_or(0);
  long line = static_cast<long>(number->source().begin.line);
  if (n < 1 || n > kMaxArticles) {
    faults.errors.push_back(At(name, *number) + ": article number " + std::to_string(n) + " is outside 1 to " +
                            std::to_string(kMaxArticles));
    return;
  }
  auto [seen, fresh] = sources.articles.emplace(n, &entry);
  if (!fresh) {
    long first = static_cast<long>(seen->second->get("number")->source().begin.line);
    faults.errors.push_back(name + ":" + std::to_string(line) + ": article " + std::to_string(n) +
                            " appears twice (lines " + std::to_string(first) + " and " + std::to_string(line) + ")");
  }
}

}  // namespace

void NumberArticles(Sources& sources) {
  if (const toml::array* articles = sources.manifest["article"].as_array())
    for (const toml::node& node : *articles)
      if (const toml::table* entry = node.as_table()) NumberArticle(sources, *entry);
  int count = sources.articles.empty() ? 0 : static_cast<int>(sources.articles.rbegin()->first);
  sources.count = count;
  std::string missing;
  int missingCount = 0;
  for (int n = 1; n <= count; n++)
    if (!sources.articles.count(n) && ++missingCount <= 10)
      missing += (missing.empty() ? "" : ", ") + std::to_string(n);
  if (missingCount)
    sources.faults.errors.push_back(sources.manifestName + ": the articles are numbered 1 to " + std::to_string(count) +
                                    " with none left out; missing: " + missing + (missingCount > 10 ? ", ..." : ""));
}

}  // namespace qmpack
