// The system's files and folders on Windows (disk_system.h): HANDLEs of
// CreateFileW, Windows' errors as DOS codes, regular files on a disk only,
// a rename over the old name with MoveFileExW.
#include <windows.h>

#include <string>

#include "backends/common/disk_system.h"
#include "backends/common/win32_text.h"

namespace pc::disksystem {

namespace {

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

uint16_t LastError() { return MapError(GetLastError()); }

// A DOS device's name (CON, NUL, COM1, ... in any folder): Windows makes
// it the device's full path.
bool NamesDevice(const std::wstring& path) {
  wchar_t full[64];
  DWORD n = GetFullPathNameW(path.c_str(), 64, full, nullptr);
  return n > 4 && n < 64 && std::wstring(full, 4) == L"\\\\.\\";
}

HANDLE Handle(SystemFile file) { return reinterpret_cast<HANDLE>(file); }

// Opens path and keeps it only when it is a regular file on a disk: a
// device (NUL, CON, COM1), a pipe or a folder is refused, and a link
// (a reparse point) is opened as itself, never followed, so it is refused
// too. Sharing as POSIX files do: another handle may read, write, rename or
// delete the file meanwhile. openError, when given, gets the error of an
// open that failed.
uint16_t OpenWith(const std::string& path, DWORD access, DWORD disposition, SystemFile& file,
                  DWORD* openError = nullptr) {
  std::wstring wide = win32text::Wide(path);
  HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (openError) *openError = error;
    return NamesDevice(wide) ? 5 : MapError(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                 (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!regular) {
    CloseHandle(h);
    return 5;
  }
  file = reinterpret_cast<SystemFile>(h);
  return 0;
}

}  // namespace

uint16_t OpenRegular(const std::string& path, DosOpenMode mode, SystemFile& file) {
  DWORD access = mode == kDosRead ? GENERIC_READ : mode == kDosWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  return OpenWith(path, access, OPEN_EXISTING, file);
}

uint16_t CreateNew(const std::string& path, SystemFile& file, bool& taken) {
  DWORD error = 0;
  uint16_t code = OpenWith(path, GENERIC_WRITE, CREATE_NEW, file, &error);
  taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return code;
}

uint16_t ReadSome(SystemFile file, void* buffer, uint32_t count, uint32_t& done) {
  DWORD n = 0;
  bool read = ReadFile(Handle(file), buffer, count, &n, nullptr) != 0;
  done = n;
  return read ? 0 : LastError();
}

uint16_t WriteSome(SystemFile file, const void* buffer, uint32_t count, uint32_t& done) {
  DWORD n = 0;
  bool written = WriteFile(Handle(file), buffer, count, &n, nullptr) != 0;
  done = n;
  return written ? 0 : LastError();
}

uint16_t Seek(SystemFile file, uint32_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return SetFilePointerEx(Handle(file), to, nullptr, FILE_BEGIN) ? 0 : LastError();
}

uint16_t Close(SystemFile file) { return CloseHandle(Handle(file)) ? 0 : LastError(); }

uint16_t Remove(const std::string& path) { return DeleteFileW(win32text::Wide(path).c_str()) ? 0 : LastError(); }

uint16_t Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(win32text::Wide(from).c_str(), win32text::Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastError();
}

bool EnterFolder(const std::string& folder) { return SetCurrentDirectoryW(win32text::Wide(folder).c_str()) != 0; }

bool PlainFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(win32text::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace pc::disksystem
