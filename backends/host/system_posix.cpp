// The host's calls to the system on POSIX (host_internal.h): the captures
// folder and its files, the installed issue beside the executable, the
// command line's help and messages, a descriptor's readiness.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "backends/common/disk_system.h"
#include "backends/host/host_internal.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// mkdir -p, private for the folders it makes.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return pc::disksystem::PlainFolder(path);
}

// --help, in lines of a terminal's 80 columns.
const char kUsage[] =
    "Usage: quillmar [OPTION]... [ISSUE-FOLDER]\n"
    "Reads the Quillmar disk magazine in a window.\n"
    "\n"
    "The issue's data files (quillmar.dt0 to quillmar.dt5 and the sound drivers)\n"
    "are read from ISSUE-FOLDER; without one, from the current folder when it\n"
    "holds quillmar.dt0, else from the issue folder beside the reader (as the\n"
    "downloads hold it), else from the sample issue installed with the reader.\n"
    "\n"
    "  --watch SRC    a live preview of the issue's sources in SRC: builds them\n"
    "                 with qmpack into a private folder and reads that; each\n"
    "                 time a file of SRC is saved, builds again and shows the\n"
    "                 same view (menu, section, article and page) anew, the\n"
    "                 music going on; a build error keeps the last good issue\n"
    "                 and shows in the window's title and on standard error\n"
    "  --exit-at-end  end as soon as the program ends; without it the window\n"
    "                 keeps the last screen until a key or a click\n"
    "  --text-mirror  write each page or menu the reader settles on to standard\n"
    "                 output as UTF-8 text: a heading line (section, title, page\n"
    "                 n of m), its lines, an empty line; and a menu's highlighted\n"
    "                 line when it changes, after \"> \"; never waits for the\n"
    "                 output's reader (what does not fit is left out, and said)\n"
    "  --timing FILE  write timings to FILE: start, prompt, keys, input, each\n"
    "                 frame presented (CLOCK_MONOTONIC nanoseconds)\n"
    "  --verbose      say on stderr what the window draws with\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "In the window, the mouse is held from the first click in the graphics\n"
    "screen, so that a push against an edge turns a page; Ctrl+F10 frees it.\n"
    "\n"
    "Exit status: the program's own (0 after the closing screen; 1, 2, 6 or 7\n"
    "when the machine lacks something it needs; a run-time error's number; 255\n"
    "after Ctrl-Break), or 2 for a command line that is not understood.\n";

}  // namespace

// $XDG_DATA_HOME/quillmar/captures, else ~/.local/share/quillmar/captures.
std::string CapturesFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.local/share";
  }
  std::string folder = base + "/quillmar/captures";
  return MakeFolders(folder) ? folder : "";
}

FILE* CreateCaptureFile(const std::string& path, bool& taken) {
  taken = false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    taken = errno == EEXIST;
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

bool CaptureNameTaken(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void RemoveCapture(const std::string& path) { unlink(path.c_str()); }

// The issue folder beside the executable (a download's layout: the reader
// and its issue unpacked together), else the install's beside the
// executable's folder (so that an install moved or made with another prefix
// finds its own), else where the build was configured to install it.
std::string InstalledIssueFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const fs::path& beside : {exe.parent_path() / "issue", exe.parent_path().parent_path() / QM_ISSUE_SUBDIR})
      if (fs::is_regular_file(beside / "quillmar.dt0", error)) return beside.string();
  }
  return QM_INSTALLED_ISSUE;
}

int ScreenScalePercent() { return 100; }

std::string UsageText() { return kUsage; }

void ShowMessage(const std::string& text, bool error) { std::fputs(text.c_str(), error ? stderr : stdout); }

void WatchWindowBreakKey() {}

void BeforeProcessEnd() {}

bool ReadableNow(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

}  // namespace host
