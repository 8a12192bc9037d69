// The run's files on Windows (run_system.h): process ids, the per-user
// folder %LOCALAPPDATA%\Quillmar, folders read without following links;
// there are no standard descriptors to keep.
#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <cstdint>

#include "backends/common/disk_system.h"
#include "backends/common/run_files.h"
#include "backends/common/run_files_win32.h"
#include "backends/common/run_system.h"
#include "backends/common/win32_text.h"

namespace pc {

namespace runsystem {

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessRunsFrom(unsigned long openError, unsigned long waitResult) {
  if (openError != 0) return openError != ERROR_INVALID_PARAMETER;
  return waitResult != WAIT_OBJECT_0;
}

bool ProcessRuns(long pid) {
  if (pid <= 0) return false;
  if (static_cast<DWORD>(pid) == GetCurrentProcessId()) return true;
  // A wait needs SYNCHRONIZE; the exit code alone cannot tell a process
  // that ended with 259 (STILL_ACTIVE) from one that runs.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return ProcessRunsFrom(GetLastError(), 0);
  DWORD wait = WaitForSingleObject(process, 0);
  CloseHandle(process);
  return ProcessRunsFrom(0, wait);
}

void RandomBytes(unsigned char* bytes, size_t count) {
  if (BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0) return;
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  uint64_t seed = static_cast<uint64_t>(t.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 16);
  for (size_t i = 0; i < count; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    bytes[i] = static_cast<unsigned char>(seed >> 33);
  }
}

// Whether a file can be made: Windows' folder attributes say nothing of it
// (its access lists and the volume do), so a file is made and removed.
bool FolderWritable(const std::string& folder) {
  std::wstring probe = win32text::Wide(folder + "/~quillmar-" + std::to_string(GetCurrentProcessId()) + ".tmp");
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// %LOCALAPPDATA%\Quillmar (the user's profile is the user's alone).
std::string PerUserRunFolder(const std::function<void(const std::string&)>& note, bool& made) {
  made = false;
  PWSTR local = nullptr;
  std::wstring base;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local) == S_OK) base = local;
  CoTaskMemFree(local);
  if (base.empty()) {
    const wchar_t* variable = _wgetenv(L"LOCALAPPDATA");
    if (!variable || !*variable) return "";
    base = variable;
  }
  std::wstring folder = base + L"\\Quillmar";
  std::string path = win32text::Utf8(folder);
  note(path);
  CreateDirectoryW(folder.c_str(), nullptr);
  if (!disksystem::PlainFolder(path)) return "";
  return FolderWritable(path) ? path : "";
}

bool RemoveEmptyFolder(const std::string& path) { return RemoveDirectoryW(win32text::Wide(path).c_str()) != 0; }

void ForEachName(const std::string& folder, const std::function<void(const char*)>& each) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(win32text::Wide(folder + "/*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = win32text::Utf8(entry.cFileName);
    each(name.c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// A file of this user's: one it may delete (the folder's access list says
// whose files may go).
bool RemoveOwnRegularFile(const std::string& folder, const char* name) {
  std::wstring path = win32text::Wide(folder + "/" + name);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
    return false;
  return DeleteFileW(path.c_str()) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileW(win32text::Wide(path).c_str()); }

}  // namespace runsystem

void EnsureStandardDescriptors() {}

}  // namespace pc
