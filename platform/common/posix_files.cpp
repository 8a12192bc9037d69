// DOS file services over POSIX files in the current directory.
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/pc.h"
#include "platform/dos.h"

namespace {

// Maps small handle numbers to POSIX descriptors through one table, and errno to result codes
// where 0 means success. Opens and creates go through OpenWith, which takes a free slot by Store;
// read, write, seek and close find that slot again by Slot and answer 6 when the handle has none.
// Delete and rename work on names alone and leave the table untouched.
constexpr int kMaxHandles = 15;
int descriptors[kMaxHandles + 1];  // handle h is descriptors[h], 0 unused; handles start at 5 as in DOS
constexpr uint16_t kFirstHandle = 5;

uint16_t MapError(int error, const char* name) {
  switch (error) {
    case ENOENT: {
      // A missing directory on the way is "path not found".
      const char* slash = name ? std::strrchr(name, '/') : nullptr;
      // With A/B.TXT, a missing A gives 3 and an existing A gives 2; a bare name, or one directly
      // under the root, gives 2 without the check.
      if (slash && slash != name) {
        std::string dir(name, slash - name);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) return 3;
      }
      return 2;
    }
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ELOOP:
      return 5;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      return 162;
  }
}

int* Slot(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) return nullptr;
  // Handle 5 is descriptors[1] and handle 19, the highest, is descriptors[15]; index 0 stays
  // unused.
  int* slot = &descriptors[handle - kFirstHandle + 1];
  return *slot > 0 ? slot : nullptr;
}

uint16_t Store(int fd, uint16_t& handle) {
  for (int i = 1; i <= kMaxHandles; i++) {
    if (descriptors[i] <= 0) {
      descriptors[i] = fd;
      handle = static_cast<uint16_t>(kFirstHandle + i - 1);
      return 0;
    }
  }
  // With all 15 slots taken, the descriptor is closed here so that it does not leak; handle keeps
  // the 0 that OpenWith gave it.
  close(fd);
  return 4;
}

uint16_t OpenWith(const char* name, int flags, uint16_t& handle, const char* what) {
  handle = 0;
  if (pc::machine.readOnlyDirectory && (flags & (O_WRONLY | O_RDWR | O_CREAT))) {
    pc::Trace("%s %s -> 5", what, name);
    return 5;
  }
  int fd = open(name, flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    uint16_t code = MapError(errno, name);
    pc::Trace("%s %s -> %u", what, name, code);
    return code;
  }
  struct stat st;
  // POSIX lets a directory be opened for reading, so it is caught after the open and given the
  // same 5 as EISDIR.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    pc::Trace("%s %s -> 5", what, name);
    return 5;
  }
  uint16_t code = Store(fd, handle);
  pc::Trace("%s %s -> %u", what, name, code);
  return code;
}

}  // namespace

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  int flags = mode == kDosRead ? O_RDONLY : mode == kDosWrite ? O_WRONLY : O_RDWR;
  return OpenWith(name, flags, handle, "DosOpen");
}

uint16_t DosCreate(const char* name, uint16_t& handle) {
  return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, handle, "DosCreate");
}

uint16_t DosCreateNew(const char* name, uint16_t& handle) {
  return OpenWith(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, handle, "DosCreateNew");
}

uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  int* slot = Slot(handle);
  if (!slot) return 6;  // invalid handle
  uint8_t* p = static_cast<uint8_t*>(buffer);
  // read may return fewer bytes than asked, so the loop goes on until count or the end of the
  // file; a result of 0 with got below count means the file ended.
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
    // Without this exit, a write that makes no progress would loop forever.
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
  // The slot is cleared before close is called, so the handle number is free again even when close
  // reports an error.
  int fd = *slot;
  *slot = 0;
  if (close(fd) != 0) return MapError(errno, nullptr);
  return 0;
}

uint16_t DosDelete(const char* name) {
  if (pc::machine.readOnlyDirectory) {
    pc::Trace("DosDelete %s -> 5", name);
    return 5;
  }
  uint16_t code = unlink(name) == 0 ? 0 : MapError(errno, name);
  pc::Trace("DosDelete %s -> %u", name, code);
  return code;
}

uint16_t DosRename(const char* from, const char* to) {
  if (pc::machine.readOnlyDirectory) {
    pc::Trace("DosRename %s %s -> 5", from, to);
    return 5;
  }
  // POSIX rename replaces an existing target file instead of failing.
  uint16_t code = rename(from, to) == 0 ? 0 : MapError(errno, from);
  pc::Trace("DosRename %s %s -> %u", from, to, code);
  return code;
}
