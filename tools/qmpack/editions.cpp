// An issue's names for its editions (editions.h).
#include "tools/qmpack/editions.h"

#include <algorithm>
#include <sstream>

namespace qmpack {

namespace {

// Code points in a UTF-8 text (what a rule under it must match).
size_t Width(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is two bytes, C3 A9,
  // and counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Works byte by byte and keeps ASCII only, so a run of other bytes, UTF-8 letters included,
// becomes one '-'. In "Review #2" the blank writes the '-' and the '#' adds none: "review-2". Dots
// stay for versions such as "1.2", but not at either end. The result may be empty.
std::string Slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.') {
      out += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && (out.back() == '-' || out.back() == '.')) out.pop_back();
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out;
}

void Replace(std::string& text, const std::string& marker, const std::string& with) {
  // The search goes on after the text just put in, so a marker inside that text is not replaced
  // again and the loop ends. The marker must not be empty, or it would match everywhere.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size()))
    text.replace(at, marker.size(), with);
}

}  // namespace

std::string IssueNames::Heading() const {
  std::string heading = title;
  // Version and date are added independently; with both, the heading reads "Title, version 2
  // (May)".
  if (!version.empty()) heading += ", version " + version;
  if (!date.empty()) heading += " (" + date + ")";
  return heading;
}

IssueNames ReadIssueNames(const fs::path& issue) {
  IssueText text = ReadIssueText(issue);
  IssueNames names;
  names.title = IssueTitle(text);
  for (const Bytes& line : text.layout.closing) names.closing.push_back(LayoutWords(line));
  std::error_code error;
  fs::path file = issue / kEditionFileName;
  // An issue without the file is an ordinary case: the four names stay empty and Short() falls
  // back to the title.
  if (!fs::exists(fs::symlink_status(file, error))) return names;
  Bytes bytes = ReadLimited(file, Limit{64 * 1024, 0, "an edition file"});
  toml::table table;
  try {
    table = toml::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.string());
  } catch (const toml::parse_error& e) {
    throw InputError(file.string() + ": " + std::string(e.description()));
  }
  // Paired with kEditionKeys by index, here and in the three functions below. A new or moved key
  // must change all four arrays alike.
  std::string* fields[] = {&names.name, &names.description, &names.version, &names.date};
  // A key that is absent or not a string leaves its field empty without an error; ManifestNames is
  // where values are checked.
  for (size_t i = 0; i < std::size(kEditionKeys); i++)
    if (auto value = table[kEditionKeys[i]].value<std::string>()) *fields[i] = *value;
  return names;
}

// Gathers the errors of all the keys instead of stopping at the first. A refused value leaves its
// field empty; title and closing are not set here.
IssueNames ManifestNames(const toml::table* issue, const std::string& manifestName, std::vector<std::string>& errors) {
  IssueNames names;
  if (!issue) return names;
  std::string* fields[] = {&names.name, &names.description, &names.version, &names.date};
  for (size_t i = 0; i < std::size(kEditionKeys); i++) {
    const toml::node* node = issue->get(kEditionKeys[i]);
    if (!node) continue;
    const toml::source_position& at = node->source().begin;
    std::string where =
        manifestName + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": [issue] " + kEditionKeys[i];
    // Index 1 is "description" in kEditionKeys, so the larger allowance depends on that order. The
    // limits count bytes, not characters.
    size_t most = i == 1 ? 300 : 80;  // a description is a sentence or two
    std::optional<std::string> value = node->value<std::string>();
    if (!node->is_string() || !value) {
      errors.push_back(where + " is a text in quotes (" + kEditionKeys[i] + " = \"...\")");
    } else if (value->empty() || value->size() > most) {
      errors.push_back(where + " holds " + std::to_string(value->size()) + " bytes; it takes 1 to " +
                       std::to_string(most));
    } else if (std::any_of(value->begin(), value->end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
      // The test compares unsigned bytes: where char is signed, the bytes of "é" would be negative
      // and be refused too. Tabs and line breaks are refused.
      errors.push_back(where + " holds a control character");
    } else {
      *fields[i] = *value;
    }
  }
  return names;
}

std::string ManifestNameLines(const fs::path& issue) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(issue / kEditionFileName, error))) return "";
  IssueNames names = ReadIssueNames(issue);
  toml::table table;
  const std::string* fields[] = {&names.name, &names.description, &names.version, &names.date};
  // Empty names are left out, since ManifestNames would refuse an empty value when the extracted
  // manifest is built again.
  for (size_t i = 0; i < std::size(kEditionKeys); i++)
    if (!fields[i]->empty()) table.insert(kEditionKeys[i], *fields[i]);
  std::ostringstream out;
  out << table;
  std::string text = out.str();
  // ExtractIssue writes its picture line straight after this text, so the last name must end its
  // line.
  return text.empty() ? "" : text + "\n";
}

std::string EditionFileText(const IssueNames& names) {
  toml::table table;
  const std::string* fields[] = {&names.name, &names.description, &names.version, &names.date};
  for (size_t i = 0; i < std::size(kEditionKeys); i++)
    if (!fields[i]->empty()) table.insert(kEditionKeys[i], *fields[i]);
  // Tested before the remark is written, which would otherwise make the text non-empty for an
  // issue with no names.
  if (table.empty()) return "";
  std::ostringstream out;
  out << "# The issue's names for its editions (qmpack site, qmpack publish); the reader does not read this file.\n"
      << table << "\n";
  return out.str();
}

std::string EditionName(const IssueNames& names) {
  std::string stem = Slug(names.Short());
  // A short name with no ASCII letter or digit, say one in Greek, leaves nothing to name the file
  // after.
  if (stem.empty()) stem = "issue";
  // The date counts only when the version is empty. "Review" with version "1.2" gives
  // "review-1.2".
  std::string suffix = Slug(names.version.empty() ? names.date : names.version);
  return suffix.empty() ? stem : stem + "-" + suffix;
}

std::string FillReadme(const std::string& text, const IssueNames& names) {
  std::string out = text, credits;
  // Blank lines before the first credit vanish, as no line break is added while credits is empty.
  // Those between credits stay, and the loop below drops those at the end.
  for (const std::string& line : names.closing) credits += (credits.empty() ? "" : "\n") + line;
  while (!credits.empty() && credits.back() == '\n') credits.pop_back();
  std::string heading = names.Heading();
  Replace(out, "@TITLE@", heading);
  // One '=' for each code point, so "Été" gets three although it has five bytes.
  Replace(out, "@RULE@", std::string(Width(heading), '='));
  Replace(out, "@VERSION@", ProgramVersion());
  // Filled last, so closing lines that happen to spell a marker stay as they are.
  Replace(out, "@CREDITS@", credits);
  return out;
}

const char* ProgramVersion() { return QM_VERSION; }

}  // namespace qmpack
