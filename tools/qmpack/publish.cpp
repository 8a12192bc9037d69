// qmpack publish (publish.h). The readers come from where qmpack is
// installed (share/quillmar/windows, linux and web beside its bin/), else
// from the build tree; each is a folder laid out as its download holds it,
// with a README.txt whose @markers@ take the issue's names.
#include "tools/qmpack/publish.h"

#include <algorithm>
#include <cstdio>

#include "program/content/issue_files.h"
#include "tools/qmpack/archive.h"
#include "tools/qmpack/editions.h"

namespace qmpack {

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

// One edition a download: how its reader is found and how it is named.
struct Reader {
  const char* edition;
  const char* what;       // "the Windows reader"
  const char* share;      // its folder in an install's share/quillmar
  const char* mark;       // a file the folder must hold
  const char* howToMake;  // what builds one
};
constexpr Reader kWindows{"windows", "Windows reader", "windows", "quillmar.exe",
                          "make windows builds one where mingw-w64 is, --windows DIR names one"};
constexpr Reader kLinux{"linux", "Linux reader with its libraries", "linux", "lib",
                        "make builds one where patchelf is, --linux DIR names one"};

std::string Size(size_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%zu KB", (bytes + 1023) / 1024);
  return text;
}

// The reader's folder: the one given, else the install's, else the build
// tree's; empty when none holds its mark (looked names the places).
fs::path FindReader(const Reader& reader, const fs::path& given, std::string& looked) {
  std::vector<fs::path> places;
  if (!given.empty()) {
    places.push_back(given);
  } else {
    fs::path own = ProgramFolder();
    if (!own.empty()) places.push_back(own.parent_path() / "share/quillmar" / reader.share);
#ifdef QM_WINDOWS_READER_DIR
    if (std::string(reader.edition) == "windows") places.push_back(QM_WINDOWS_READER_DIR);
#endif
#ifdef QM_LINUX_READER_DIR
    if (std::string(reader.edition) == "linux") places.push_back(QM_LINUX_READER_DIR);
#endif
  }
  std::error_code error;
  for (const fs::path& place : places) {
    looked += (looked.empty() ? "" : ", ") + place.string();
    if (fs::exists(place / reader.mark, error) && fs::exists(place / "README.txt", error)) return place;
  }
  return {};
}

// Every regular file under folder, by its path inside it ('/' between the
// parts), sorted; with whether it is a program (its owner may run it).
std::vector<ArchiveEntry> FolderEntries(const fs::path& folder, const std::string& prefix) {
  std::vector<ArchiveEntry> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    ArchiveEntry entry;
    entry.name = prefix + fs::relative(it->path(), folder).generic_string();
    entry.data = ReadLimited(it->path(), Limit{256 * 1024 * 1024, 0, "a file of a reader"});
    entry.program = (fs::status(it->path(), error).permissions() & fs::perms::owner_exec) != fs::perms::none;
    entries.push_back(std::move(entry));
  }
  if (error) throw InputError(folder.string() + ": cannot read the folder: " + error.message());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

// The built issue's files as a reader's folder holds them: the data files,
// the sound drivers, edition.toml and sources.toml (so that qmpack extract
// gives a download's issue back in the form it was written in).
Files IssueFolderFiles(const fs::path& issue) {
  Files files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(issue, error)) {
    std::string name = entry.path().filename().string();
    bool data = name.size() == 12 && name.rfind("quillmar.dt", 0) == 0;
    bool driver = name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0;
    if ((data || driver || name == kEditionFileName || name == kSourcesFileName) && entry.is_regular_file(error))
      files.push_back({name, ReadLimited(entry.path(), kLinesLimit)});
  }
  if (error) throw InputError(issue.string() + ": cannot read the issue's folder: " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

// Text files with Windows' line ends, as Notepad wants them.
Bytes WindowsText(const Bytes& text) {
  Bytes out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A download: the reader's folder with README.txt filled in and the issue in
// issue/, all under top/.
std::vector<ArchiveEntry> Download(const fs::path& reader, const std::string& top, const Files& issue,
                                   const IssueNames& names, bool windowsText) {
  std::vector<ArchiveEntry> entries = FolderEntries(reader, top + "/");
  for (ArchiveEntry& e : entries) {
    if (e.name == top + "/README.txt") {
      std::string text = FillReadme(std::string(e.data.begin(), e.data.end()), names);
      e.data.assign(text.begin(), text.end());
    }
    if (windowsText && EndsWith(e.name, ".txt")) e.data = WindowsText(e.data);
  }
  for (const auto& [name, bytes] : issue) entries.push_back({top + "/issue/" + name, bytes, false});
  return entries;
}

std::vector<ArchiveEntry> Entries(const Files& files, const std::string& top) {
  std::vector<ArchiveEntry> entries;
  for (const auto& [name, bytes] : files) entries.push_back({top + "/" + name, bytes, false});
  return entries;
}

// What has been written: every file by its path inside out, and the
// editions with their sizes.
struct Written {
  std::vector<std::pair<std::string, std::string>> sums;   // path, SHA-256
  std::vector<std::pair<std::string, std::string>> lines;  // name, size and use
  std::vector<std::string> leftOut;
};

class Publisher {
 public:
  Publisher(const fs::path& out, std::ostream& report) : out_(out), report_(report) {
    std::error_code error;
    fs::create_directories(out_, error);
    if (error || !fs::is_directory(out_, error)) throw InputError(out_.string() + ": cannot create the folder");
    scratch_ = NewFolderIn(out_, ".qmpack-publish");
  }
  ~Publisher() {
    std::error_code error;
    fs::remove_all(scratch_, error);
  }
  const fs::path& Scratch() const { return scratch_; }

  // A file made in the private folder, then renamed into place.
  void PutFile(const std::string& name, const Bytes& bytes, const std::string& what) {
    WriteFile(scratch_ / name, bytes);
    std::error_code error;
    fs::rename(scratch_ / name, out_ / name, error);
    if (error) throw InputError((out_ / name).string() + ": cannot put in place (" + error.message() + ")");
    Note(name, bytes.size(), what);
    written_.sums.push_back({name, Sha256Hex(bytes)});
  }
  void PutFolder(const std::string& name, const Files& files, const std::string& what) {
    WriteFolder(files, out_ / name);
    size_t bytes = 0;
    for (const auto& [file, data] : files) {
      bytes += data.size();
      written_.sums.push_back({name + "/" + file, Sha256Hex(data)});
    }
    Note(name + "/", bytes, what);
  }
  // An edition not made: why in RELEASE.txt, and how to make it in the report.
  void LeaveOut(const std::string& name, const std::string& why, const std::string& how) {
    written_.leftOut.push_back(name + ": " + why);
    report_ << "qmpack: left out " << name << ": " << why << " (" << how << ")\n";
  }
  Written& Done() { return written_; }

 private:
  void Note(const std::string& name, size_t bytes, const std::string& what) {
    std::string size = Size(bytes);
    written_.lines.push_back({name, std::string(size.size() < 8 ? 8 - size.size() : 0, ' ') + size + "  " + what});
    report_ << "qmpack: wrote " << (out_ / name).string() << " (" << Size(bytes) << ")\n";
  }
  fs::path out_, scratch_;
  std::ostream& report_;
  Written written_;
};

std::string ReleaseText(const IssueNames& names, const Written& written) {
  std::string text = names.Heading() + "\n";
  if (!names.description.empty()) text += names.description + "\n";
  text +=
      "\nIts editions, made by qmpack " + std::string(ProgramVersion()) + " (Quillmar " + ProgramVersion() + "):\n\n";
  size_t width = 0;
  for (const auto& line : written.lines) width = std::max(width, line.first.size());
  for (const auto& [name, rest] : written.lines)
    text += "  " + name + std::string(width + 2 - name.size(), ' ') + rest + "\n";
  if (!written.leftOut.empty()) {
    text += "\nLeft out:\n";
    for (const std::string& line : written.leftOut) text += "  " + line + "\n";
  }
  text += "\nSHA256SUMS holds the SHA-256 sum of every file written (sha256sum -c SHA256SUMS checks them).\n";
  return text;
}

}  // namespace

int Publish(const fs::path& src, const fs::path& out, const PublishOptions& options, std::ostream& report) {
  for (const std::string& edition : options.only)
    if (std::find_if(std::begin(kEditions), std::end(kEditions), [&](const char* e) { return edition == e; }) ==
        std::end(kEditions))
      throw InputError("--only: no edition \"" + edition + "\" (the editions: windows, linux, web, html, text)");
  auto wanted = [&](const char* edition) { return options.only.empty() || options.only.count(edition) > 0; };

  Publisher publisher(out, report);
  // The issue: built from its sources into the private folder, or a built one as it is.
  fs::path issue = src;
  std::error_code error;
  if (fs::exists(src / "manifest.toml", error)) {
    IssueFiles built = BuildIssue(src);
    for (const std::string& note : built.notes) report << "qmpack: warning: " << note << "\n";
    issue = publisher.Scratch() / "issue";
    WriteIssue(built, issue);
  }
  IssueNames names = ReadIssueNames(issue);
  Files issueFiles = IssueFolderFiles(issue);
  std::string stem = options.name.empty() ? EditionName(names) : options.name;
  int missing = 0;

  for (const Reader* reader : {&kWindows, &kLinux}) {
    if (!wanted(reader->edition)) continue;
    bool windows = reader == &kWindows;
    std::string file = stem + (windows ? "-windows-x64.zip" : "-linux-x86_64.tar.gz");
    std::string looked;
    fs::path folder = FindReader(*reader, windows ? options.windowsReader : options.linuxReader, looked);
    if (folder.empty()) {
      publisher.LeaveOut(file, "no " + std::string(reader->what) + " was at hand",
                         "looked in " + looked + "; " + reader->howToMake);
      missing += !options.only.empty();
      continue;
    }
    std::string top = stem + (windows ? "-windows-x64" : "-linux-x86_64");
    std::vector<ArchiveEntry> entries = Download(folder, top, issueFiles, names, windows);
    publisher.PutFile(
        file, windows ? ZipArchive(entries) : TarGzArchive(entries),
        windows ? "Windows (x64): unzip, double-click quillmar.exe" : "Linux (x86-64): unpack, run ./quillmar");
  }
  if (wanted("web")) {
    std::string looked;
    fs::path web = FindWebBuild(options.webReader, looked);
    if (web.empty()) {
      publisher.LeaveOut(stem + "-web/", "no web build of the reader was at hand",
                         "looked in " + looked + "; make web builds one, --web DIR names one");
      missing += !options.only.empty();
    } else {
      Files site = SiteFiles(issue, web);
      publisher.PutFolder(stem + "-web", site, "the web edition, for any static host");
      publisher.PutFile(stem + "-web.zip", ZipArchive(Entries(site, stem + "-web")), "the web edition, zipped");
    }
  }
  if (wanted("html"))
    publisher.PutFolder(stem + "-html", ExportFiles(issue, false).files, "plain web pages, no script");
  if (wanted("text"))
    publisher.PutFile(stem + "-text.zip", ZipArchive(Entries(ExportFiles(issue, true).files, stem + "-text")),
                      "plain text files");

  Written& written = publisher.Done();
  std::string release = ReleaseText(names, written);
  publisher.PutFile("RELEASE.txt", Bytes(release.begin(), release.end()), "this list");
  std::vector<std::pair<std::string, std::string>> files = written.sums;
  std::sort(files.begin(), files.end());
  std::string sums;
  for (const auto& [name, sum] : files) sums += sum + "  " + name + "\n";
  publisher.PutFile("SHA256SUMS", Bytes(sums.begin(), sums.end()), "the files' SHA-256 sums");
  return missing;
}

}  // namespace qmpack
