// qmpack publish: one issue in every edition a reader can take, written
// into one folder: the Windows reader with the issue (a zip), the Linux
// reader with the libraries it needs and the issue (a tar.gz), the web
// edition (a folder and its zip), the static export (a folder) and the
// plain-text edition (a zip), with SHA256SUMS and RELEASE.txt.
#pragma once
#include <ostream>
#include <set>
#include <string>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

// The editions by the names --only takes, in the order they are written.
inline constexpr const char* kEditions[] = {"windows", "linux", "web", "html", "text"};

struct PublishOptions {
  std::set<std::string> only;                      // the editions to make; empty: every one
  fs::path windowsReader, linuxReader, webReader;  // the readers' folders, instead of those found
  std::string name;                                // the files' stem, instead of the names
};

// Builds the issue in src (its sources, or a built issue) and writes its
// editions into out, each file made in a private folder inside out and
// renamed into place, so that out holds whole files only and nothing is
// written outside it. An edition whose reader is not at hand is left out,
// with a line in report saying how to get it. Answers the editions left out
// that were asked for by name (--only). Throws InputError (BuildErrors for
// the sources).
int Publish(const fs::path& src, const fs::path& out, const PublishOptions& options, std::ostream& report);

}  // namespace qmpack
