// The system's files and folders on POSIX (disk_system.h): descriptors,
// errno as DOS codes, regular files only.
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backends/common/disk_system.h"

namespace pc::disksystem {

namespace {

uint16_t MapError(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      // A missing directory on the way is "path not found".
      size_t slash = path.rfind('/');
      if (slash != std::string::npos && slash != 0) {
        struct stat st;
        if (stat(path.substr(0, slash).c_str(), &st) != 0) return 3;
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

// Opens path without waiting (a FIFO or a device would block) and keeps it
// only when it is a regular file; never on descriptors 0 to 2. openError,
// when given, gets the error of an open that failed.
uint16_t OpenWith(const std::string& path, int flags, SystemFile& file, int* openError = nullptr) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    if (openError) *openError = errno;
    return errno == ENXIO ? 5 : MapError(errno, path);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 5;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd <= 2) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    close(fd);
    if (moved < 0) return MapError(error, "");
    fd = moved;
  }
  file = fd;
  return 0;
}

int Descriptor(SystemFile file) { return static_cast<int>(file); }

// A read or a write, made again when a signal interrupted it.
template <typename Call>
uint16_t Transfer(Call call, uint32_t& done) {
  done = 0;
  for (;;) {
    ssize_t n = call();
    if (n >= 0) {
      done = static_cast<uint32_t>(n);
      return 0;
    }
    if (errno != EINTR) return MapError(errno, "");
  }
}

}  // namespace

uint16_t OpenRegular(const std::string& path, DosOpenMode mode, SystemFile& file) {
  int flags = mode == kDosRead ? O_RDONLY : mode == kDosWrite ? O_WRONLY : O_RDWR;
  return OpenWith(path, flags, file);
}

uint16_t CreateNew(const std::string& path, SystemFile& file, bool& taken) {
  int error = 0;
  uint16_t code = OpenWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, file, &error);
  taken = error == EEXIST;
  return code;
}

uint16_t ReadSome(SystemFile file, void* buffer, uint32_t count, uint32_t& done) {
  return Transfer([&] { return read(Descriptor(file), buffer, count); }, done);
}

uint16_t WriteSome(SystemFile file, const void* buffer, uint32_t count, uint32_t& done) {
  return Transfer([&] { return write(Descriptor(file), buffer, count); }, done);
}

uint16_t Seek(SystemFile file, uint32_t position) {
  return lseek(Descriptor(file), static_cast<off_t>(position), SEEK_SET) < 0 ? MapError(errno, "") : 0;
}

uint16_t Close(SystemFile file) { return close(Descriptor(file)) == 0 ? 0 : MapError(errno, ""); }

uint16_t Remove(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : MapError(errno, path); }

uint16_t Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : MapError(errno, from);
}

bool EnterFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

bool PlainFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pc::disksystem
