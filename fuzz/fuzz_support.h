// What every fuzz target shares: a scratch directory the target works in, the
// machine and the program put back to their load-time state before each
// input, and a way to run a piece of the program that may end it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backends/common/pc.h"
#include "pc/dos.h"
#include "pc/program_end.h"
#include "program/shell/program.h"

namespace fuzzing {

// Enters a fresh directory under /tmp once per process; it is removed when
// the process ends normally.
inline const std::string& EnterScratchDir() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quillmar-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::string dir = pattern;
    std::filesystem::current_path(dir);
    static struct Remover {
      std::string dir;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    } remover{dir};
    return dir;
  }();
  return path;
}

inline void WriteBytes(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A run-time error ends the program with its files still open, which DOS
// would close at the exit; here the next input must not inherit them.
inline void CloseEveryHandle() {
  for (uint16_t handle = 5; handle < 5 + 15; handle++) DosClose(handle);
}

// The machine at power-on and the program as loaded.
inline void Fresh() {
  CloseEveryHandle();
  pc::ResetDevices();
  ResetProgramState();
}

// Runs fn; answers the exit code it ended the program with, or -1 when it
// returned.
template <typename Fn>
int EndCodeOf(Fn&& fn) {
  try {
    fn();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

}  // namespace fuzzing
