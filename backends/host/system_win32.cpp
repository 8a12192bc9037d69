// The host's calls to the system on Windows (host_internal.h): the captures
// folder Pictures\Quillmar and its files, the issue in the issue folder
// beside quillmar.exe, the command line's help and messages on the console or
// in a message box, the screen's scale, Ctrl+Break in the window.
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

// One line a paragraph: a message box wraps them to its own width, a console
// to its own.
const char kUsage[] =
    "Usage: quillmar.exe [OPTION]... [ISSUE-FOLDER]\n"
    "Reads the Quillmar disk magazine in a window.\n"
    "\n"
    "The issue's data files (quillmar.dt0 to quillmar.dt5 and the sound drivers) are read from ISSUE-FOLDER (a "
    "folder dropped on quillmar.exe is one); without one, from the current folder when it holds quillmar.dt0, else "
    "from the issue folder beside quillmar.exe.\n"
    "\n"
    "--exit-at-end: end as soon as the program ends; without it the window keeps the last screen until a key or a "
    "click.\n"
    "--text-mirror: write each page or menu the reader settles on as UTF-8 text to the console it was started from "
    "(or the file or pipe given as its output): a heading line (section, title, page n of m), its lines, an empty "
    "line; and a menu's highlighted line when it changes, after \"> \". It never waits for the output's reader: what "
    "does not fit is left out, and said.\n"
    "--timing FILE: write timings to FILE: start, prompt, keys, input, each frame presented (nanoseconds of the "
    "performance counter).\n"
    "--verbose: say on standard error what the window draws with.\n"
    "--help: show this help and exit.\n"
    "--version: show the version and exit.\n"
    "\n"
    "In the window, the mouse is held from the first click in the graphics screen, so that a push against an edge "
    "turns a page; Ctrl+F10 frees it. Ctrl+F5 saves a screenshot and Ctrl+F6 records the music, in Pictures\\Quillmar "
    "in your user folder.\n"
    "\n"
    "Exit status: the program's own (0 after the closing screen; 1, 2, 6 or 7 when the machine lacks something it "
    "needs; a run-time error's number; 255 after Ctrl-Break), or 2 for a command line that is not understood.\n";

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

// The first screen's dots per inch over Windows' 96 (the manifest makes the
// process aware of each monitor's scale, so that this is the real one).
int ScreenScalePercent() {
  float dpi = 0;
  if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0 || dpi <= 0) return 100;
  return static_cast<int>(dpi * 100 / 96 + 0.5f);
}

std::string UsageText() { return kUsage; }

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
