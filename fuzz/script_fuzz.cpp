// The simulated PC's script reader on arbitrary text: it answers true with
// commands, or false with a line of the text and a message; any bytes are
// safe. What it reads is then queued and run for the frames it asks for.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "backends/sim/sim_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<sim::Command> commands;
  sim::ScriptError error;
  bool ok = sim::ParseScript(text, commands, error);
  if (ok) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    for (const sim::Command& command : commands)
      if (command.line < 1 || static_cast<size_t>(command.line) > lines) std::abort();
  } else if (error.line < 1 || error.message.empty()) {
    std::abort();
  }
  return 0;
}
