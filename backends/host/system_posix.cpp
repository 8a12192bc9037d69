// The host's calls to the system on POSIX (host_internal.h): the captures
// folder and its files, the installed issue beside the executable, the
// command line's messages, a descriptor's readiness.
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

void ShowMessage(const std::string& text, bool error) { std::fputs(text.c_str(), error ? stderr : stdout); }

void WatchWindowBreakKey() {}

void BeforeProcessEnd() {}

bool ReadableNow(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

}  // namespace host
