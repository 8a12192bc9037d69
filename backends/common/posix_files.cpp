// DOS file services over POSIX files in the current directory, for the
// backends to bind (backends/common/posix_files.h).
#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backends/common/pc.h"
#include "backends/common/posix_files.h"
#include "backends/common/run_files.h"
#include "pc/dos.h"

namespace {

constexpr int kMaxHandles = 15;
int descriptors[kMaxHandles + 1];  // handle h is descriptors[h], 0 unused; handles start at 5 as in DOS
constexpr uint16_t kFirstHandle = 5;

uint16_t MapError(int error, const char* name) {
  switch (error) {
    case ENOENT: {
      // A missing directory on the way is "path not found".
      const char* slash = name ? std::strrchr(name, '/') : nullptr;
      if (slash && slash != name) {
        std::string dir(name, slash - name);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) return 3;
      }
      return 2;
    }
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ELOOP: return 5;
    case EMFILE:
    case ENFILE: return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return 162;
  }
}

int* Slot(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) return nullptr;
  int* slot = &descriptors[handle - kFirstHandle + 1];
  return *slot > 0 ? slot : nullptr;
}

// A file being written under a work name: its real name, where it goes when
// it is closed.
struct Unfinished {
  std::string work, real;
};
Unfinished unfinished[kMaxHandles + 1];

uint16_t Store(int fd, uint16_t& handle) {
  for (int i = 1; i <= kMaxHandles; i++) {
    if (descriptors[i] <= 0) {
      descriptors[i] = fd;
      unfinished[i] = Unfinished{};
      handle = static_cast<uint16_t>(kFirstHandle + i - 1);
      return 0;
    }
  }
  close(fd);
  return 4;
}

// Opens path without waiting (a FIFO or a device would block) and keeps it
// only when it is a regular file; never on descriptors 0 to 2. Answers a DOS
// code; fd is set on success.
uint16_t OpenRegular(const std::string& path, int flags, int& fd) {
  fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return errno == ENXIO ? 5 : MapError(errno, path.c_str());
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return 5;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd <= 2) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    if (fd < 0) return MapError(errno, nullptr);
  }
  return 0;
}

uint16_t OpenWith(const char* name, int flags, uint16_t& handle, const char* what) {
  handle = 0;
  int fd = -1;
  uint16_t code = OpenRegular(pc::RealName(name), flags, fd);
  if (code == 0) code = Store(fd, handle);
  pc::Trace("%s %s -> %u", what, name, code);
  return code;
}

}  // namespace

namespace posixfiles {

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  int flags = mode == kDosRead ? O_RDONLY : mode == kDosWrite ? O_WRONLY : O_RDWR;
  return OpenWith(name, flags, handle, "DosOpen");
}

// A created file is written under a fresh work name (exclusive, never
// through a link) and renamed over its real name when it is closed, so that
// whatever stood under that name is replaced, not written through.
uint16_t DosCreate(const char* name, uint16_t& handle) {
  handle = 0;
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  const std::string real = pc::RealName(name);
  std::string work;
  int fd = -1;
  uint16_t code = 0;
  for (int attempt = 0; attempt < 8; attempt++) {
    work = pc::WorkName(real);
    code = OpenRegular(work, kFlags, fd);
    if (code == 0 || errno != EEXIST) break;
  }
  if (code == 0) {
    code = Store(fd, handle);
    if (code == 0)
      unfinished[handle - kFirstHandle + 1] = Unfinished{work, real};
    else
      unlink(work.c_str());
  }
  pc::Trace("DosCreate %s -> %u", name, code);
  return code;
}

}  // namespace posixfiles

// The calls on an open handle are the same for every backend.
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  int* slot = Slot(handle);
  if (!slot) return 6;  // invalid handle
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = read(*slot, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MapError(errno, nullptr);
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count) {
  int* slot = Slot(handle);
  if (!slot) return 6;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(*slot, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MapError(errno, nullptr);
    }
    if (n == 0) return 101;
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

uint16_t DosSeek(uint16_t handle, uint32_t position) {
  int* slot = Slot(handle);
  pc::Trace("DosSeek %u %u", handle, position);
  if (!slot) return 6;
  if (lseek(*slot, static_cast<off_t>(position), SEEK_SET) < 0) return MapError(errno, nullptr);
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  int* slot = Slot(handle);
  pc::Trace("DosClose %u", handle);
  if (!slot) return 6;
  int fd = *slot;
  *slot = 0;
  Unfinished& u = unfinished[handle - kFirstHandle + 1];
  uint16_t code = close(fd) == 0 ? 0 : MapError(errno, nullptr);
  if (!u.work.empty()) {
    if (code == 0 && rename(u.work.c_str(), u.real.c_str()) != 0) code = MapError(errno, u.real.c_str());
    if (code != 0) unlink(u.work.c_str());
    u = Unfinished{};
  }
  return code;
}

namespace posixfiles {

uint16_t DosDelete(const char* name) {
  const std::string real = pc::RealName(name);
  uint16_t code = unlink(real.c_str()) == 0 ? 0 : MapError(errno, real.c_str());
  pc::Trace("DosDelete %s -> %u", name, code);
  return code;
}

uint16_t DosRename(const char* from, const char* to) {
  const std::string realFrom = pc::RealName(from), realTo = pc::RealName(to);
  uint16_t code = rename(realFrom.c_str(), realTo.c_str()) == 0 ? 0 : MapError(errno, realFrom.c_str());
  pc::Trace("DosRename %s %s -> %u", from, to, code);
  return code;
}

}  // namespace posixfiles

void pc::DiscardUnfinishedFiles() {
  for (int i = 1; i <= kMaxHandles; i++) {
    if (unfinished[i].work.empty()) continue;
    if (descriptors[i] > 0) close(descriptors[i]);
    descriptors[i] = 0;
    unlink(unfinished[i].work.c_str());
    unfinished[i] = Unfinished{};
  }
}

namespace posixfiles {

namespace {

std::mutex replacedLock;
// Looked at on every poll of the program: the lock is taken only once a
// replacement was noted.
std::atomic<bool> replaced{false};
std::string replacedFolder, enteredFolder;

}  // namespace

void NoteIssueReplaced(const char* folder) {
  std::lock_guard<std::mutex> hold(replacedLock);
  replaced = true;
  replacedFolder = folder ? folder : "";
}

bool TakeIssueReplaced() {
  if (!replaced.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(replacedLock);
  if (!replaced) return false;
  replaced = false;
  if (!replacedFolder.empty()) {
    if (chdir(replacedFolder.c_str()) != 0) return false;
    enteredFolder = replacedFolder;
  }
  return true;
}

std::string EnteredIssueFolder() {
  std::lock_guard<std::mutex> hold(replacedLock);
  return enteredFolder;
}

}  // namespace posixfiles
