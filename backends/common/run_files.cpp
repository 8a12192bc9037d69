#include "backends/common/run_files.h"

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

std::string runFolder;
std::string runFile;     // the mapped menu file; "" when the program's name is used
std::string madeFolder;  // a folder made for this run alone, removed at its end

constexpr char kMenuPrefix[] = "~menu~.tmp.";

// count letters and digits from the system's random source (the clock and
// the process id if it has none).
std::string RandomPart(size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[32] = {};
  if (count > sizeof bytes) count = sizeof bytes;
  if (getrandom(bytes, count, 0) != static_cast<ssize_t>(count)) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t seed = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 16);
    for (size_t i = 0; i < count; i++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      bytes[i] = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string out;
  for (size_t i = 0; i < count; i++) out += kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return out;
}

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A per-user folder: made private if missing; usable when it is a real
// directory of this user's that only this user can enter.
bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return access(path.c_str(), W_OK | X_OK) == 0;
}

// Whether process pid still runs (a process of another user counts).
bool ProcessRuns(long pid) {
  if (pid <= 0) return false;
  if (pid == getpid()) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The pid of a run file's or work file's name, or -1 when the name is not one.
long OwnerOf(const char* name) {
  size_t prefix = sizeof kMenuPrefix - 1;
  if (std::strncmp(name, kMenuPrefix, prefix) != 0) return -1;
  const char* p = name + prefix;
  long pid = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 10) pid = pid * 10 + (*p++ - '0'), digits++;
  if (digits == 0 || *p++ != '.' || *p == 0) return -1;
  for (; *p; p++)
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '~')) return -1;
  return pid;
}

}  // namespace

void UseRunFolder(const std::string& folder) {
  runFolder = folder;
  if (folder.empty()) {
    runFile.clear();
    return;
  }
  RemoveDeadRunFiles(folder);
  runFile = folder + "/" + kMenuPrefix + std::to_string(getpid()) + "." + RandomPart(8);
}

const std::string& RunFolder() { return runFolder; }

std::string RealName(const char* name) {
  if (!runFile.empty() && SameName(name, kMenuFileName)) return runFile;
  return name;
}

std::string WorkName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (SameName(base.c_str(), kMenuFileName) || OwnerOf(base.c_str()) >= 0) base = kMenuFileName;
  return dir + base + "." + std::to_string(getpid()) + "." + RandomPart(8) + "~";
}

std::string ChooseRunFolder(const std::string& folder, std::vector<std::string>* tried) {
  auto note = [tried](const std::string& path) {
    if (tried) tried->push_back(path);
  };
  note(folder);
  if (access(folder.c_str(), W_OK | X_OK) == 0) return folder;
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
  bool made = mkdtemp(fresh.data()) != nullptr;
  note(made ? fresh : pattern);
  if (made && PrivateFolder(fresh)) {
    madeFolder = fresh;
    return fresh;
  }
  return "";
}

int RemoveDeadRunFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    long pid = OwnerOf(entry->d_name);
    if (pid < 0 || ProcessRuns(pid)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) removed++;
  }
  closedir(dir);
  return removed;
}

void RemoveRunFiles() {
  if (!runFile.empty()) unlink(runFile.c_str());
  if (!madeFolder.empty() && rmdir(madeFolder.c_str()) == 0) madeFolder.clear();
}

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace pc
