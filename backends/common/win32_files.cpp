// DOS file services over Windows files in the current directory, for the
// backends to bind (platform/common/posix_files.h: the Windows build links
// this file in place of posix_files.cpp, behind the same calls).
#include <windows.h>

#include <mutex>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/posix_files.h"
#include "backends/common/run_files.h"
#include "backends/common/win32_text.h"
#include "pc/dos.h"

namespace {

constexpr int kMaxHandles = 15;
HANDLE files[kMaxHandles + 1];  // handle h is files[h - 4], 0 unused; handles start at 5 as in DOS
constexpr uint16_t kFirstHandle = 5;

uint16_t MapError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return 3;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE: return 5;
    case ERROR_TOO_MANY_OPEN_FILES: return 4;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return 101;
    default: return 162;
  }
}

// A DOS device's name (CON, NUL, COM1, ... in any folder): Windows makes
// it the device's full path.
bool NamesDevice(const std::wstring& path) {
  wchar_t full[64];
  DWORD n = GetFullPathNameW(path.c_str(), 64, full, nullptr);
  return n > 4 && n < 64 && std::wstring(full, 4) == L"\\\\.\\";
}

HANDLE* Slot(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) return nullptr;
  HANDLE* slot = &files[handle - kFirstHandle + 1];
  return *slot ? slot : nullptr;
}

// A file being written under a work name: its real name, where it goes when
// it is closed.
struct Unfinished {
  std::wstring work, real;
};
Unfinished unfinished[kMaxHandles + 1];

uint16_t Store(HANDLE file, uint16_t& handle) {
  for (int i = 1; i <= kMaxHandles; i++) {
    if (!files[i]) {
      files[i] = file;
      unfinished[i] = Unfinished{};
      handle = static_cast<uint16_t>(kFirstHandle + i - 1);
      return 0;
    }
  }
  CloseHandle(file);
  return 4;
}

// Opens path and keeps it only when it is a regular file on a disk: a
// device (NUL, CON, COM1), a pipe or a folder is refused, and a link
// (a reparse point) is opened as itself, never followed, so it is refused
// too. Sharing as POSIX files do: another handle may read, write, rename or
// delete the file meanwhile. Answers a DOS code; file is set on success.
uint16_t OpenRegular(const std::wstring& path, DWORD access, DWORD disposition, HANDLE& file,
                     DWORD* systemError = nullptr) {
  file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    file = nullptr;
    DWORD error = GetLastError();
    if (systemError) *systemError = error;
    return NamesDevice(path) ? 5 : MapError(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                 (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!regular) {
    CloseHandle(file);
    file = nullptr;
    return 5;
  }
  return 0;
}

uint16_t OpenWith(const char* name, DWORD access, uint16_t& handle, const char* what) {
  handle = 0;
  HANDLE file = nullptr;
  uint16_t code = OpenRegular(win32text::Wide(pc::RealName(name)), access, OPEN_EXISTING, file);
  if (code == 0) code = Store(file, handle);
  pc::Trace("%s %s -> %u", what, name, code);
  return code;
}

// Renames over an existing name, as POSIX's rename does.
bool ReplaceName(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

namespace posixfiles {

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  DWORD access = mode == kDosRead ? GENERIC_READ : mode == kDosWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  return OpenWith(name, access, handle, "DosOpen");
}

// A created file is written under a fresh work name (created new, so never
// through a link) and renamed over its real name when it is closed, so that
// whatever stood under that name is replaced, not written through.
uint16_t DosCreate(const char* name, uint16_t& handle) {
  handle = 0;
  const std::string real = pc::RealName(name);
  std::wstring work;
  HANDLE file = nullptr;
  uint16_t code = 0;
  for (int attempt = 0; attempt < 8; attempt++) {
    work = win32text::Wide(pc::WorkName(real));
    DWORD error = 0;
    code = OpenRegular(work, GENERIC_WRITE, CREATE_NEW, file, &error);
    if (code == 0 || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) break;
  }
  if (code == 0) {
    code = Store(file, handle);
    if (code == 0)
      unfinished[handle - kFirstHandle + 1] = Unfinished{work, win32text::Wide(real)};
    else
      DeleteFileW(work.c_str());
  }
  pc::Trace("DosCreate %s -> %u", name, code);
  return code;
}

}  // namespace posixfiles

// The calls on an open handle are the same for every backend.
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  HANDLE* slot = Slot(handle);
  if (!slot) return 6;  // invalid handle
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    DWORD n = 0;
    if (!ReadFile(*slot, p + got, count - got, &n, nullptr)) return MapError(GetLastError());
    if (n == 0) break;
    got += n;
  }
  return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count) {
  HANDLE* slot = Slot(handle);
  if (!slot) return 6;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(*slot, p + done, count - done, &n, nullptr)) return MapError(GetLastError());
    if (n == 0) return 101;
    done += n;
  }
  return 0;
}

uint16_t DosSeek(uint16_t handle, uint32_t position) {
  HANDLE* slot = Slot(handle);
  pc::Trace("DosSeek %u %u", handle, position);
  if (!slot) return 6;
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!SetFilePointerEx(*slot, to, nullptr, FILE_BEGIN)) return MapError(GetLastError());
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  HANDLE* slot = Slot(handle);
  pc::Trace("DosClose %u", handle);
  if (!slot) return 6;
  HANDLE file = *slot;
  *slot = nullptr;
  Unfinished& u = unfinished[handle - kFirstHandle + 1];
  uint16_t code = CloseHandle(file) ? 0 : MapError(GetLastError());
  if (!u.work.empty()) {
    if (code == 0 && !ReplaceName(u.work, u.real)) code = MapError(GetLastError());
    if (code != 0) DeleteFileW(u.work.c_str());
    u = Unfinished{};
  }
  return code;
}

namespace posixfiles {

uint16_t DosDelete(const char* name) {
  const std::string real = pc::RealName(name);
  uint16_t code = DeleteFileW(win32text::Wide(real).c_str()) ? 0 : MapError(GetLastError());
  pc::Trace("DosDelete %s -> %u", name, code);
  return code;
}

uint16_t DosRename(const char* from, const char* to) {
  const std::string realFrom = pc::RealName(from), realTo = pc::RealName(to);
  uint16_t code = ReplaceName(win32text::Wide(realFrom), win32text::Wide(realTo)) ? 0 : MapError(GetLastError());
  pc::Trace("DosRename %s %s -> %u", from, to, code);
  return code;
}

}  // namespace posixfiles

void pc::DiscardUnfinishedFiles() {
  for (int i = 1; i <= kMaxHandles; i++) {
    if (unfinished[i].work.empty()) continue;
    if (files[i]) CloseHandle(files[i]);
    files[i] = nullptr;
    DeleteFileW(unfinished[i].work.c_str());
    unfinished[i] = Unfinished{};
  }
}

namespace posixfiles {

namespace {

std::mutex replacedLock;
bool replaced = false;
std::string replacedFolder, enteredFolder;

}  // namespace

void NoteIssueReplaced(const char* folder) {
  std::lock_guard<std::mutex> hold(replacedLock);
  replaced = true;
  replacedFolder = folder ? folder : "";
}

bool TakeIssueReplaced() {
  std::lock_guard<std::mutex> hold(replacedLock);
  if (!replaced) return false;
  replaced = false;
  if (!replacedFolder.empty()) {
    if (!SetCurrentDirectoryW(win32text::Wide(replacedFolder).c_str())) return false;
    enteredFolder = replacedFolder;
  }
  return true;
}

std::string EnteredIssueFolder() {
  std::lock_guard<std::mutex> hold(replacedLock);
  return enteredFolder;
}

}  // namespace posixfiles
