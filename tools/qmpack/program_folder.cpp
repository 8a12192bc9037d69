// Where the running qmpack is: an install's share/ and a build tree's
// readers are found from it.
#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <system_error>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

fs::path ProgramFolder() {
  std::error_code error;
#ifdef _WIN32
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return {};
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  return fs::path(exe).parent_path();
#else
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.parent_path();
#endif
}

}  // namespace qmpack
