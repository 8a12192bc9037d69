// What an issue's editions are named after: its title (the layout's, font
// codes left out), and the names the manifest may give in [issue] (a short
// name, a description, its version or date), which qmpack build keeps in
// the issue folder's edition.toml (the reader does not read it).
#pragma once
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// The issue folder's file of names, written only when the manifest gives one.
inline constexpr char kEditionFileName[] = "edition.toml";
// The keys of [issue] that go into it.
inline constexpr const char* kEditionKeys[] = {"name", "description", "version", "date"};

struct IssueNames {
  std::string title;  // "Lighthouse Review #2" (the main menu's title without " - Main Menu")
  std::string name, description, version, date;
  std::vector<std::string> closing;  // the closing screen's lines as UTF-8, font codes left out
  // The short name: name, else the title.
  const std::string& Short() const { return name.empty() ? title : name; }
  // The title with the version or the date: "Lighthouse Review #2, version 2".
  std::string Heading() const;
};

// The names of the built issue in folder issue (its layout and edition.toml).
IssueNames ReadIssueNames(const fs::path& issue);
// The names of the manifest's [issue] table (issue may be null); an error
// for each key that is not a string, or is empty or too long, in errors
// (file:line:column: what).
IssueNames ManifestNames(const toml::table* issue, const std::string& manifestName, std::vector<std::string>& errors);
// The [issue] lines for the names of a built issue (qmpack extract).
std::string ManifestNameLines(const fs::path& issue);
// edition.toml's text for the names given (TOML strings); empty when none is.
std::string EditionFileText(const IssueNames& names);
// The stem of the editions' file names: the short name made into a file
// name (letters and digits kept, lower case, anything else one '-'), then
// the version or else the date: "lighthouse-review-2".
std::string EditionName(const IssueNames& names);
// A README's template for a download with the issue filled in: @TITLE@ (the
// heading), @RULE@ (a rule as wide), @VERSION@ (the reader's version),
// @CREDITS@ (the closing lines).
std::string FillReadme(const std::string& text, const IssueNames& names);
// The version of the reader and qmpack (the project's).
const char* ProgramVersion();

}  // namespace qmpack
