// The run's files on POSIX (run_system.h): process ids, the per-user folder
// under $XDG_RUNTIME_DIR or $XDG_CACHE_HOME, folders read without following
// links; and the standard descriptors.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backends/common/disk_system.h"
#include "backends/common/run_files.h"
#include "backends/common/run_system.h"

namespace pc {

namespace {

// A per-user folder: made private if missing; usable when it is a plain
// folder (disk_system.h) of this user's that only this user can enter.
bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!disksystem::PlainFolder(path)) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

namespace runsystem {

long ProcessId() { return static_cast<long>(getpid()); }

bool ProcessRuns(long pid) {
  if (pid <= 0) return false;
  if (pid == getpid()) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RandomBytes(unsigned char* bytes, size_t count) {
  if (getrandom(bytes, count, 0) == static_cast<ssize_t>(count)) return;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  uint64_t seed = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 16);
  for (size_t i = 0; i < count; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    bytes[i] = static_cast<unsigned char>(seed >> 33);
  }
}

bool FolderWritable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// $XDG_RUNTIME_DIR/quillmar, else $XDG_CACHE_HOME/quillmar (by default
// ~/.cache/quillmar), else quillmar-<uid> in $TMPDIR (/tmp), created private
// (mode 0700); when someone else holds that name, a fresh one of this run's.
std::string PerUserRunFolder(const std::function<void(const std::string&)>& note, bool& made) {
  made = false;
  auto absolute = [](const char* v) { return v && v[0] == '/' ? std::string(v) : std::string(); };
  std::string runtime = absolute(std::getenv("XDG_RUNTIME_DIR"));
  if (!runtime.empty()) {
    note(runtime + "/quillmar");
    if (PrivateFolder(runtime + "/quillmar")) return runtime + "/quillmar";
  }
  std::string cache = absolute(std::getenv("XDG_CACHE_HOME"));
  if (cache.empty()) {
    std::string home = absolute(std::getenv("HOME"));
    if (!home.empty()) {
      cache = home + "/.cache";
      mkdir(cache.c_str(), 0700);
    }
  }
  if (!cache.empty()) {
    note(cache + "/quillmar");
    if (PrivateFolder(cache + "/quillmar")) return cache + "/quillmar";
  }
  // The system's temporary folder is shared: the user's folder there is
  // checked as the others are, and when someone else holds its name, this
  // run makes a fresh one of its own (removed at the end of the run).
  std::string temporary = absolute(std::getenv("TMPDIR"));
  if (temporary.empty()) temporary = "/tmp";
  std::string own = temporary + "/quillmar-" + std::to_string(geteuid());
  note(own);
  if (PrivateFolder(own)) return own;
  const std::string pattern = own + "-XXXXXX";
  std::string fresh = pattern;
  bool fresher = mkdtemp(fresh.data()) != nullptr;
  note(fresher ? fresh : pattern);
  if (fresher && PrivateFolder(fresh)) {
    made = true;
    return fresh;
  }
  return "";
}

bool RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

void ForEachName(const std::string& folder, const std::function<void(const char*)>& each) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) each(entry->d_name);
  closedir(dir);
}

bool RemoveOwnRegularFile(const std::string& folder, const char* name) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st;
  bool removed = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                 unlinkat(dir, name, 0) == 0;
  close(dir);
  return removed;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace runsystem

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace pc
