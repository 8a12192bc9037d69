// The host's calls to the system on Windows (host_internal.h): the captures
// folder Pictures\Quillmar and its files, the issue in the issue folder
// beside quillmar.exe, the command line's messages on the console or in a
// message box, Ctrl+Break in the window.
#include <SDL.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "backends/common/disk_system.h"
#include "backends/common/pc.h"
#include "backends/common/win32_text.h"
#include "backends/host/host_internal.h"
#include "backends/host/win32_console.h"

namespace host {
namespace {

// Ctrl+Break in the window is Windows' VK_CANCEL, whose scan code SDL does
// not always tell from Num Lock's (Wine gives it Num Lock's): the window's
// messages are looked at before SDL maps them, and that key is the
// program's Ctrl-Break, as Ctrl+Pause is in the window on Linux.
void SDLCALL OnWindowMessage(void*, void*, unsigned int message, Uint64 wParam, Sint64 lParam) {
  bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  bool repeat = (lParam & (Sint64{1} << 30)) != 0;
  if (press && !repeat && wParam == VK_CANCEL) pc::breakPending = true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring out;
  if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK) out = path;
  CoTaskMemFree(path);
  return out;
}

}  // namespace

// The user's Pictures folder (%USERPROFILE%\Pictures unless it was moved),
// and in it Quillmar.
std::string CapturesFolder() {
  std::wstring pictures = KnownFolder(FOLDERID_Pictures);
  if (pictures.empty()) {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    if (!profile || !*profile) return "";
    pictures = std::wstring(profile) + L"\\Pictures";
    CreateDirectoryW(pictures.c_str(), nullptr);
  }
  std::wstring folder = pictures + L"\\Quillmar";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::string path = win32text::Utf8(folder);
  return pc::disksystem::PlainFolder(path) ? path : "";
}

FILE* CreateCaptureFile(const std::string& path, bool& taken) {
  taken = false;
  HANDLE file = CreateFileW(win32text::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

bool CaptureNameTaken(const std::string& path) {
  return GetFileAttributesW(win32text::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveCapture(const std::string& path) { DeleteFileW(win32text::Wide(path).c_str()); }

// The issue folder beside quillmar.exe, as the downloads hold it.
std::string InstalledIssueFolder() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return "issue";
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  size_t slash = exe.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
  return win32text::Utf8(folder + L"issue");
}

// Started from a console (or with its output given), the text goes there;
// started from Explorer, into a message box.
void ShowMessage(const std::string& text, bool error) {
  HANDLE stream = win32console::Output(error);
  if (stream) {
    win32console::Write(stream, text.data(), text.size());
    return;
  }
  MessageBoxW(nullptr, win32text::Wide(text).c_str(), L"Quillmar", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void WatchWindowBreakKey() { SDL_SetWindowsMessageHook(OnWindowMessage, nullptr); }

void BeforeProcessEnd() {
  TerminalDrainOutput(1000);
  SDL_Quit();
}

bool ReadableNow(int) { return true; }

}  // namespace host
