// qmpack serve: an issue's sources, built into a private folder as its web
// edition and its static export and served on this machine, built again on
// every save, the open pages reloading by themselves (serve.cpp: the
// server; serve_edition.cpp: the builds and what the pages are given).
#pragma once
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

struct ServeOptions {
  int port = 8019;  // 0: any free port
  fs::path web;     // the reader's web build ("": the one found as qmpack site finds it)
};

// Serves the sources in src on 127.0.0.1 (the reader at /, the export at
// /html/) until SIGINT or SIGTERM; says where on out, the builds' messages
// on errors. Answers the exit code.
int Serve(const fs::path& src, const ServeOptions& options, std::ostream& out, std::ostream& errors);

// The private folder and the builds made into it: web/ (the reader with the
// issue), html/ (the export), issue/ (the data files).
class Edition {
 public:
  Edition(const fs::path& src, const fs::path& web);
  ~Edition();
  // Builds when a source file changed since the last build (or there was
  // none): answers true when it did.
  bool BuildIfChanged(std::ostream& errors);
  struct State {
    long builds = 0;    // builds tried
    long good = 0;      // builds that made an issue
    std::string error;  // the last build's errors ("": it made the issue)
    bool web = false;   // the reader's web build was at hand
  };
  State Now() const;
  const fs::path& Folder() const { return folder_; }

 private:
  void Build(std::ostream& errors);
  std::string Stamp() const;  // the source files' sizes and times, to see a save by

  fs::path src_, web_, folder_;
  std::string stamp_;
  mutable std::mutex mutex_;
  State state_;
};

// What the pages are given: the script that reloads them (and shows a
// build's errors), an HTML page with it, HTML with it put in.
extern const char kLiveScript[];
std::string WithLiveScript(const std::string& html);
std::string MessagePage(const std::string& title, const std::string& text);
// The status the script asks for, as JSON.
std::string StatusJson(const Edition::State& state);

}  // namespace qmpack
