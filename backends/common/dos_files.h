// The DOS file calls that name a file, bound to the shared POSIX files
// (dos_files.cpp), and what the entry point may ask of them afterwards.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The last call on a named file, when it failed: its DOS name ("open",
// "create", "delete", "rename"), the name the program gave and the DOS code;
// code 0 when it succeeded. After a stop with a run-time error this is the
// call that stopped it; an open the program only tries (the layout file,
// the menu file at the end) is forgotten at the next call that works.
struct FailedFileCall {
  const char* call = "";
  std::string name;
  uint16_t code = 0;
};
const FailedFileCall& LastFailedFileCall();

}  // namespace pc
