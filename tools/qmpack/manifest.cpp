// What the build's steps share to read the manifest: its paths, its keys,
// its places, its texts, and the faults gathered on the way.
#include "tools/qmpack/manifest.h"

#include "tools/qmpack/messages.h"

namespace qmpack {

// Loads the manifest into Sources and gives the later steps their shared tools for places, key
// checks and texts. ReadManifest runs first: it sets manifestName, manifest and issue, which the
// other steps read. An unreadable manifest throws, while lesser faults are gathered in
// sources.faults. Faults met in encoding go by file into texts; an entry takes strict when first
// asked for, so strict must be set before that. References into that std::map stay valid as more
// files are added.
TextFaults& Sources::TextsOf(const std::string& file) {
  auto [at, fresh] = texts.try_emplace(file);
  if (fresh) {
    at->second.file = file;
    at->second.strict = strict;
  }
  return at->second;
}

std::string SourcePath(const std::string& relative, const std::string& where) {
  fs::path p(relative);
  // A leading slash is tested by itself because Windows does not count "/x" as absolute, having no
  // drive. The empty test comes first, as relative[0] needs a character.
  if (relative.empty() || p.is_absolute() || relative[0] == '/' || relative[0] == '\\')
    throw InputError(where + ": the path must be relative to the manifest");
  // Whole parts are compared: "a/../b.txt" is refused, "a..b.txt" is kept.
  for (const auto& part : p)
    if (part == "..") throw InputError(where + ": the path must not contain \"..\"");
  return relative;
}

void RefuseUnknownKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& what,
                       const std::string& file, long lineOffset) {
  for (auto&& [key, value] : table) {
    bool ok = false;
    for (const char* k : known) ok = ok || key.str() == k;
    if (ok) continue;
    std::string names;
    for (const char* k : known) names += std::string(names.empty() ? "" : ", ") + k;
    std::string where = file;
    if (key.source().begin.line) where = Place(file, static_cast<long>(key.source().begin.line) + lineOffset);
    throw InputError(where + ": unknown key " + QuoteText(key.str()) + " in " + what + " (it may hold " + names + ")");
  }
}

std::string At(const std::string& file, const toml::node& node) {
  const toml::source_region& where = node.source();
  if (!where.begin.line) return file;
  return Place(file, static_cast<long>(where.begin.line), static_cast<long>(where.begin.column));
}

int TextColumn(const toml::node& node) { return static_cast<int>(node.source().begin.column) + 1; }

Bytes EncodeSourceText(Sources& sources, const std::string& file, const SourceText& text) {
  return EncodeText(text.text, text.line, text.column, TextForm{}, sources.TextsOf(file));
}

// False leaves out as it was, so callers may put a default there first. A null node fails without
// an error, and the caller decides whether the key was needed. True means only that the node was a
// text: what encoding met lies in the file's TextFaults.
bool LayoutString(Sources& sources, const toml::node* node, const std::string& what, Bytes& out) {
  if (!node) return false;
  auto text = node->value<std::string>();
  if (!text) {
    sources.faults.errors.push_back(At(sources.manifestName, *node) + ": " + what + " must be a text in quotes");
    return false;
  }
  SourceText given{true, *text, static_cast<long>(node->source().begin.line), TextColumn(*node)};
  out = EncodeSourceText(sources, sources.manifestName, given);
  return true;
}

void ReadManifest(Sources& sources) {
  sources.files = std::make_unique<SourceFolder>(sources.folder);
  sources.manifestName = (sources.folder / "manifest.toml").string();
  const std::string& name = sources.manifestName;
  Bytes bytes = sources.files->Read("manifest.toml", kManifestLimit, sources.folder.string(), "the manifest");
  long line = 0, column = 0;
  if (FindNotUtf8(bytes, line, column)) throw InputError(Place(name, line, column) + ": not UTF-8: save it as UTF-8");
  std::string text(bytes.begin(), bytes.end());
  CheckManifestShape(text, name);
  try {
    sources.manifest = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    throw InputError(TomlMessage(e, text, name));
  }
  // Try keeps an unknown key from ending the read. The top and [issue] get a Try each, so a fault
  // in one does not hide a fault in the other.
  sources.faults.Try([&] {
    RefuseUnknownKeys(sources.manifest, {"issue", "article", "menu", "closing"}, "the manifest", name);
  });
  // Points into sources.manifest, so it holds only while that table stays in place; null when
  // there is no [issue].
  sources.issue = sources.manifest["issue"].as_table();
  if (sources.issue)
    sources.faults.Try([&] {
      RefuseUnknownKeys(*sources.issue,
                        {"picture", "songs", "title", "wrap", "encoding", "name", "description", "version", "date"},
                        "[issue]", name);
    });
}

}  // namespace qmpack
