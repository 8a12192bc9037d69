// The DOS file calls that name a file, bound to the shared POSIX files
// (dos_files.cpp), and what the entry point may ask of them afterwards.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The last call on a named file that failed: its DOS name ("open",
// "create", "delete", "rename"), the name the program gave and the DOS code.
// The program stops at a failed call, so after a stop with a run-time error
// this is the call that stopped it; code 0 when none failed.
struct FailedFileCall {
  const char* call = "";
  std::string name;
  uint16_t code = 0;
};
const FailedFileCall& LastFailedFileCall();

}  // namespace pc
