// qmpack serve's builds (serve.h): the sources built into a private folder
// whenever one of the files the last build read (or looked for) changed,
// seen by their sizes and times; and what the served pages are given.
#include <cstdio>
#include <sstream>

#include "tools/qmpack/export.h"
#include "tools/qmpack/serve.h"

namespace qmpack {

Edition::Edition(const fs::path& src, const fs::path& web) : src_(src), web_(web) {
  folder_ = NewScratchFolder("qmpack-serve");
  if (folder_.empty()) throw InputError("cannot make a private folder to build the issue in");
}

Edition::~Edition() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

Edition::State Edition::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::string Edition::Stamp() const {
  // The files of the sources only: the private folder's and the web
  // build's, read to make the site, are not the issue's.
  const std::string inside = (src_ / "").string();
  std::ostringstream stamp;
  for (const fs::path& path : SourceFilesNoted()) {
    if (path.string().rfind(inside, 0) != 0) continue;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    stamp << path.string() << '\n';
    if (!fs::exists(status)) continue;
    auto time = fs::last_write_time(path, error).time_since_epoch().count();
    stamp << static_cast<int>(status.type()) << ' ' << time << ' '
          << (fs::is_regular_file(status) ? fs::file_size(path, error) : 0) << '\n';
  }
  return stamp.str();
}

bool Edition::BuildIfChanged(std::ostream& errors) {
  std::string before = Stamp();
  if (Now().builds > 0 && before == stamp_) return false;
  Build(errors);
  // The files are noted in the order first met, so the stamp before the
  // build begins the one after it unless a file was saved while the build
  // read it: then it is built again at the next look.
  stamp_ = Stamp();
  if (stamp_.compare(0, before.size(), before) != 0) stamp_.clear();
  return true;
}

void Edition::Build(std::ostream& errors) {
  std::string error;
  bool web = false;
  try {
    IssueFiles issue = BuildIssue(src_);
    for (const std::string& note : issue.notes) errors << "qmpack: warning: " << note << "\n";
    WriteIssue(issue, folder_ / "issue");
    std::string looked;
    fs::path found = FindWebBuild(web_, looked);
    web = !found.empty();
    if (web) WriteFolder(SiteFiles(folder_ / "issue", found), folder_ / "web");
    WriteFolder(ExportFiles(folder_ / "issue", false).files, folder_ / "html");
    errors << "qmpack: built " << src_.string() << ": " << BuildSummary(issue) << std::endl;
  } catch (const BuildErrors& e) {
    for (const std::string& note : e.notes) errors << "qmpack: warning: " << note << "\n";
    error = BuildErrors::Join(e.errors);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) errors << "qmpack: " << error << std::endl;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.builds++;
  state_.error = error;
  if (error.empty()) state_.good++, state_.web = web;
}

const char kLiveScript[] = R"(// qmpack serve: the page reloads when a build has made the issue anew, and
// a build's errors show over it until a save mends them.
(() => {
  let good = null;
  let box = null;
  const show = (error) => {
    if (!error) {
      if (box) box.remove();
      box = null;
      return;
    }
    if (!box) {
      box = document.createElement('pre');
      box.id = 'qmpack-build-error';
      box.setAttribute('role', 'alert');
      box.style.cssText = 'position:fixed;left:0;right:0;bottom:0;max-height:50%;overflow:auto;margin:0;' +
          'padding:0.8em;background:#5a0d0d;color:#fff;font:14px/1.4 monospace;white-space:pre-wrap;' +
          'z-index:2147483647';
      document.body.appendChild(box);
    }
    box.textContent = 'qmpack: the sources do not build; this is the last issue that did.\n\n' + error;
  };
  const poll = async () => {
    try {
      const status = await (await fetch('/__qmpack/status', {cache: 'no-store'})).json();
      if (good !== null && status.good !== good) {
        location.reload();
        return;
      }
      good = status.good;
      show(status.error);
    } catch (e) {
      // The server is away for a moment: ask again.
    }
    setTimeout(poll, 300);
  };
  if (document.body) {
    poll();
  } else {
    addEventListener('DOMContentLoaded', poll);
  }
})();
)";

std::string WithLiveScript(const std::string& html) {
  const std::string script = "<script src=\"/__qmpack/live.js\"></script>\n";
  size_t end = html.rfind("</body>");
  if (end == std::string::npos) return html + script;
  return html.substr(0, end) + script + html.substr(end);
}

std::string MessagePage(const std::string& title, const std::string& text) {
  return WithLiveScript("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                        Escape(title) + "</title>\n</head>\n<body>\n<h1>" + Escape(title) + "</h1>\n<pre>" +
                        Escape(text) + "</pre>\n</body>\n</html>\n");
}

std::string StatusJson(const Edition::State& state) {
  std::string error;
  for (unsigned char c : state.error) {
    if (c == '"' || c == '\\') {
      error += '\\';
      error += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      error += buffer;
    } else {
      error += static_cast<char>(c);
    }
  }
  return "{\"builds\": " + std::to_string(state.builds) + ", \"good\": " + std::to_string(state.good) +
         ", \"web\": " + (state.web ? "true" : "false") + ", \"error\": \"" + error + "\"}\n";
}

}  // namespace qmpack
