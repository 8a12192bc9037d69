// qmpack site: the web edition of any issue. The reader's web build (the
// site `make web` writes) carries its issue's files in one package,
// quillmar.data.gz, described by a list of files in quillmar.js; the site
// for another issue is that build with the package and its list made anew
// from the issue's files. The program itself is the same for every issue.
#include <algorithm>
#include <cstdio>
#include <string>

#include "program/content/issue_files.h"
#include "tools/qmpack/archive.h"
#include "tools/qmpack/editions.h"
#include "tools/qmpack/export.h"
#include "tools/qmpack/qmpack.h"

namespace qmpack {

namespace {

const char kListStart[] = "loadPackage({\"files\":[";

// The files of an issue that go into the package: the data files and the
// sound drivers, by the names the reader opens.
std::vector<std::string> PackageFiles(const fs::path& issue) {
  std::vector<std::string> names = {kIndexFileName, kPictureFileName, kLinesFileName};
  for (const char* song : kSongFileNames) names.push_back(song);
  std::error_code error;
  if (fs::exists(issue / kLayoutFileName, error)) names.push_back(kLayoutFileName);
  for (const char* driver : {"GUS.DAT", "SB1X.DAT", "SB2X.DAT", "SBPRO.DAT", "SB16.DAT", "PAS.DAT"})
    names.push_back(driver);
  return names;
}

// A name for the package that changes with its bytes (the loader keys its
// cache by it): FNV-1a of the bytes, as a UUID's digits.
std::string PackageId(const Bytes& data) {
  uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  for (uint8_t c : data) {
    a = (a ^ c) * 0x100000001b3ull;
    b = (b ^ c) * 0x100000001b3ull + 1;
  }
  char id[40];
  std::snprintf(id, sizeof id, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return id;
}

// The service worker keeps the site for reading offline in a cache named by
// its version, which the build made from its files' hashes: the new site's
// files differ, so its version is made anew from them (else a browser that
// kept the build's site would go on serving it).
void StampServiceWorker(std::vector<std::pair<std::string, Bytes>>& files) {
  static const char kVersionStart[] = "const kVersion = '";
  auto worker = std::find_if(files.begin(), files.end(), [](const auto& f) { return f.first == "quillmar-sw.js"; });
  if (worker == files.end()) return;
  Bytes all;
  for (const auto& file : files) {
    if (&file == &*worker) continue;
    all.insert(all.end(), file.first.begin(), file.first.end());
    all.insert(all.end(), file.second.begin(), file.second.end());
  }
  std::string text(worker->second.begin(), worker->second.end());
  size_t start = text.find(kVersionStart);
  size_t end = start == std::string::npos ? start : text.find('\'', start + sizeof kVersionStart - 1);
  if (end == std::string::npos) throw InputError("quillmar-sw.js: not the reader's service worker (no version)");
  start += sizeof kVersionStart - 1;
  std::string id = PackageId(all);
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  text.replace(start, end - start, id.substr(0, 16));
  worker->second.assign(text.begin(), text.end());
}

fs::path WebBuild(const fs::path& given) {
  std::string looked;
  fs::path found = FindWebBuild(given, looked);
  if (found.empty())
    throw InputError("no web build of the reader (looked in " + looked + "; make web builds one, --web DIR names one)");
  return found;
}

std::string EscapeJson(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Replaces the first whole occurrence of from in a file's text; InputError
// when the web build's file does not hold it.
void ReplaceIn(Bytes& file, const std::string& name, const std::string& from, const std::string& to) {
  std::string text(file.begin(), file.end());
  size_t at = text.find(from);
  if (at == std::string::npos) throw InputError(name + ": not the reader's page (no " + from + ")");
  text.replace(at, from.size(), to);
  file.assign(text.begin(), text.end());
}

// The value of a string member of the manifest ("name": "..."), replaced.
void ReplaceMember(Bytes& file, const std::string& key, const std::string& value) {
  std::string text(file.begin(), file.end());
  std::string opening = "\"" + key + "\": \"";
  size_t at = text.find(opening);
  size_t end = at == std::string::npos ? at : text.find('"', at + opening.size());
  if (end == std::string::npos) throw InputError("quillmar.webmanifest: not the reader's manifest (no " + key + ")");
  at += opening.size();
  text.replace(at, end - at, EscapeJson(value));
  file.assign(text.begin(), text.end());
}

// The page and the manifest named after the issue: the page's title its
// heading (with its version or date), its heading line the title, the
// manifest's name the title and its short name the issue's.
void NameSite(std::vector<std::pair<std::string, Bytes>>& files, const IssueNames& names) {
  for (auto& [name, bytes] : files) {
    if (name == "index.html") {
      ReplaceIn(bytes, name, "<title>Quillmar</title>", "<title>" + Escape(names.Heading()) + "</title>");
      ReplaceIn(bytes, name, "<h1>Quillmar</h1>", "<h1>" + Escape(names.title) + "</h1>");
    } else if (name == "quillmar.webmanifest") {
      ReplaceMember(bytes, "name", names.Heading());
      ReplaceMember(bytes, "short_name", names.Short());
      ReplaceMember(
          bytes, "description",
          names.description.empty() ? names.title + ", a disk magazine read in its own reader." : names.description);
    }
  }
}

}  // namespace

fs::path FindWebBuild(const fs::path& given, std::string& looked) {
  std::error_code error;
  std::vector<fs::path> places;
  fs::path own = ProgramFolder();
  if (!given.empty()) {
    places.push_back(given);
  } else if (!own.empty()) {
#ifdef _WIN32
    places.push_back(own / "web");
#else
    places.push_back(own.parent_path() / "share/quillmar/web");
#endif
  }
#ifdef QM_WEB_SITE_DIR
  if (given.empty()) places.push_back(QM_WEB_SITE_DIR);
#endif
  looked.clear();
  for (const fs::path& place : places) looked += (looked.empty() ? "" : ", ") + place.string();
  for (const fs::path& place : places)
    if (fs::exists(place / "quillmar.js", error)) return place;
  return {};
}

std::vector<std::pair<std::string, Bytes>> SiteFiles(const fs::path& issue, const fs::path& web) {
  // The issue's files must make an issue: the layout (if any), the index and
  // the lines are read back as the export reads them.
  IssueNames names = ReadIssueNames(issue);
  fs::path site = WebBuild(web);
  Bytes script = ReadLimited(site / "quillmar.js", Limit{16 * 1024 * 1024, 0, "the reader's script"});
  std::string js(script.begin(), script.end());
  size_t start = js.find(kListStart);
  size_t end = start == std::string::npos ? start : js.find("})", start);
  if (end == std::string::npos)
    throw InputError((site / "quillmar.js").string() + ": not a web build of the reader (no list of its files)");
  start += std::string("loadPackage(").size();

  Bytes package;
  std::string list = "{\"files\":[";
  for (const std::string& name : PackageFiles(issue)) {
    Bytes bytes = ReadLimited(issue / name, kLinesLimit);
    list += std::string(list.back() == '[' ? "" : ",") + "{\"filename\":\"/issue/" + name +
            "\",\"start\":" + std::to_string(package.size()) +
            ",\"end\":" + std::to_string(package.size() + bytes.size()) + "}";
    package.insert(package.end(), bytes.begin(), bytes.end());
  }
  list += "],\"remote_package_size\":" + std::to_string(package.size()) + ",\"package_uuid\":\"" + PackageId(package) +
          "\"}";
  js.replace(start, end + 1 - start, list);

  std::vector<std::pair<std::string, Bytes>> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(site, error), last; !error && it != last; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string name = fs::relative(it->path(), site).generic_string();
    if (name == "quillmar.js" || name == "quillmar.data.gz" || name == "quillmar.data") continue;
    files.push_back({name, ReadLimited(it->path(), Limit{16 * 1024 * 1024, 0, "a file of the web build"})});
  }
  files.push_back({"quillmar.js", Bytes(js.begin(), js.end())});
  files.push_back({"quillmar.data.gz", Gzip(package)});
  std::sort(files.begin(), files.end());
  NameSite(files, names);
  StampServiceWorker(files);
  return files;
}

size_t WriteSite(const fs::path& issue, const fs::path& out, const fs::path& web) {
  std::vector<std::pair<std::string, Bytes>> files = SiteFiles(issue, web);
  size_t total = 0;
  for (const auto& file : files) total += file.second.size();
  WriteFolder(files, out);
  return total;
}

}  // namespace qmpack
