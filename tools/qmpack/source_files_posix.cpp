// The source folder's files opened beneath it (source_files.h): openat2
// with RESOLVE_BENEATH, else one component at a time, each opened without
// following a link, a link's own text followed beneath the folder; what was
// opened is then checked to be inside it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "tools/qmpack/source_files.h"

namespace qmpack {

namespace {

bool byComponents = false;

std::deque<std::string> Parts(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// A link met on the way, at part of folder: its text put in front of the
// parts still to go, to be followed from here, never from the root of the
// system. Answers 0, -1 for a part to open again (it is no longer a link),
// or the error (EXDEV for a link that starts at the root).
int FollowLink(int folder, const std::string& part, int refusal, std::deque<std::string>& parts) {
  char target[4096];
  ssize_t n = readlinkat(folder, part.c_str(), target, sizeof target);
  if (n < 0 && errno == EINVAL) return refusal == ENOTDIR ? ENOTDIR : -1;
  if (n < 0) return errno;
  if (n == static_cast<ssize_t>(sizeof target)) return ENAMETOOLONG;
  if (target[0] == '/') return EXDEV;
  std::deque<std::string> more = Parts(std::string(target, static_cast<size_t>(n)));
  parts.insert(parts.begin(), more.begin(), more.end());
  return 0;
}

// Opens relative beneath root a component at a time, none opened through a
// link; -1 and errno (EXDEV for a way out of the folder) when it cannot.
int OpenByComponents(int root, const std::string& relative, int flags) {
  std::vector<int> folders;  // the folders opened on the way; the last is the current one
  auto current = [&] { return folders.empty() ? root : folders.back(); };
  auto end = [&](int fd, int error) {
    for (int folder : folders) close(folder);
    errno = error;
    return fd;
  };
  std::deque<std::string> parts = Parts(relative);
  int links = 0;
  while (!parts.empty()) {
    std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (folders.empty()) return end(-1, EXDEV);
      close(folders.back());
      folders.pop_back();
      continue;
    }
    bool last = parts.empty();
    int fd = openat(current(), part.c_str(), (last ? flags : O_RDONLY | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
    // A link says ELOOP (ENOTDIR where a folder was asked for).
    if (fd < 0 && (errno == ELOOP || (errno == ENOTDIR && !last))) {
      int refusal = errno;
      if (++links > 40) return end(-1, ELOOP);
      int followed = FollowLink(current(), part, refusal, parts);
      if (followed > 0) return end(-1, followed);
      if (followed < 0) parts.push_front(part);
      continue;
    }
    if (fd < 0) return end(-1, errno);
    if (last) return end(fd, 0);
    folders.push_back(fd);
  }
  // The path named a folder on the way, or the source folder itself.
  return end(dup(current()), 0);
}

int OpenBeneath(int root, const std::string& relative, int flags) {
  if (!byComponents) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; attempt++) {
      long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the lookup
      if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EINVAL) return -1;
      break;
    }
  }
  return OpenByComponents(root, relative, flags);
}

// Where an open file or folder is, by the system's own record of it.
std::string Whereabouts(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target);
  return n > 0 && n < static_cast<ssize_t>(sizeof target) ? std::string(target, static_cast<size_t>(n)) : "";
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

void ResolveByComponents(bool on) { byComponents = on; }

SourceFolder::SourceFolder(const fs::path& folder) : path_(folder) {
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw InputError(folder.string() + ": cannot open the source folder (" + std::strerror(errno) + ")");
  real_ = Whereabouts(fd_);
}

SourceFolder::~SourceFolder() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The message for a path that could not be opened beneath the folder.
std::string Refusal(int error, const fs::path& root, const fs::path& path, const std::string& where,
                    const std::string& what) {
  switch (error) {
    case ENOENT: return where + ": " + what + " " + path.string() + " is missing";
    case EXDEV: {
      std::error_code ignored;
      fs::path real = fs::weakly_canonical(path, ignored);
      return where + ": " + path.string() + " leads to " + real.string() + ", outside the source folder " +
             fs::weakly_canonical(root, ignored).string();
    }
    case ELOOP: return where + ": " + path.string() + ": too many links on the way";
    case ENOTDIR: return where + ": " + path.string() + ": a part of the path is not a folder";
    default: return where + ": " + path.string() + ": cannot read the file (" + std::strerror(error) + ")";
  }
}

}  // namespace

Bytes SourceFolder::Read(const std::string& relative, const Limit& limit, const std::string& where,
                         const std::string& what) const {
  fs::path path = path_ / relative;
  NoteSourceFile(path);
  Descriptor file;
  file.fd = OpenBeneath(fd_, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) throw InputError(Refusal(errno, path_, path, where, what));
  std::string opened = Whereabouts(file.fd);
  if (!real_.empty() && !opened.empty() && opened.rfind(real_ + "/", 0) != 0)
    throw InputError(where + ": " + path.string() + " was moved out of the source folder while it was opened");
  return ReadDescriptor(file.fd, path, limit);
}

std::vector<std::string> SourceFolder::List(const std::string& relative, bool& exists, const std::string& where) const {
  std::vector<std::string> names;
  NoteSourceFile(path_ / relative);
  int fd = OpenBeneath(fd_, relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  exists = fd >= 0;
  if (fd < 0 && errno == ENOENT) return names;
  if (fd < 0) throw InputError(Refusal(errno, path_, path_ / relative, where, "the folder"));
  DIR* folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    throw InputError(where + ": " + (path_ / relative).string() + ": cannot list the folder");
  }
  while (const dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qmpack
