// The script runner: at each frame boundary the queued commands run in
// order until one takes time; each is traced with its frame and line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/disk_files.h"
#include "backends/sim/sim_state.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// A failed open leaves the stream failed and the write without effect, so the one test at the end
// covers both. A failure is only reported; the script goes on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, int line) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "quillmar-sim: script line %d: cannot write %s\n", line, path.c_str());
}

// The issue's data files in the current directory replaced by those of
// folder (a file folder lacks is removed), as a live preview's rebuild
// would; the program is told at its next question.
void ReplaceIssue(const std::string& folder, int line) {
  static const char* const kNames[] = {"quillmar.dt0", "quillmar.dt1", "quillmar.dt2", "quillmar.dt3",
                                       "quillmar.dt4", "quillmar.dt5", "quillmar.dt6"};
  std::error_code error;
  for (const char* name : kNames) {
    fs::path from = fs::path(folder) / name;
    if (fs::exists(from, error))
      fs::copy_file(from, name, fs::copy_options::overwrite_existing, error);
    else
      fs::remove(name, error);
    if (error) std::fprintf(stderr, "quillmar-sim: script line %d: cannot replace %s\n", line, name);
  }
  // Noted once, after the last file has been handled, and also when some of them could not be
  // replaced.
  diskfiles::NoteIssueReplaced("");
}

// Works out the new button mask first; a press of a button already down, or a release of one
// already up, changes nothing and raises no event.
void SetButton(uint16_t button, bool down) {
  uint16_t before = pc::mouse.buttons;
  uint16_t after = down ? (before | button) : (before & ~button);
  if (after == before) return;
  // The new state is set before the handler is called, since the handler is passed
  // pc::mouse.buttons.
  pc::MouseSetButtonState(after);
  // The driver's event bits: left pressed 2, released 4; right 8, 16;
  // middle 32, 64.
  int index = button == 1 ? 0 : button == 2 ? 1 : 2;
  // Each button's pair of bits lies two above the previous one's: right released is 4 << 2 = 16,
  // middle pressed 2 << 4 = 32.
  uint16_t event = static_cast<uint16_t>((down ? 2 : 4) << (2 * index));
  // The handler runs inside the frame boundary. If it lets frames pass itself, state.inBoundary
  // keeps FrameBoundary from running the script a second time within this command.
  if (pc::machine.mouse && (pc::mouse.mask & event) && pc::mouse.handler)
    pc::mouse.handler(event, pc::mouse.buttons, pc::mouse.x, pc::mouse.y);
}

void Execute(const Command& c) {
  switch (c.kind) {
    case CommandKind::kKeys:
      for (const KeyStroke& k : c.keys) {
        if (k.kind == KeyStroke::kBreak)
          pc::breakPending = true;
        else if (k.kind == KeyStroke::kExtended)
          pc::TypeExtendedKey(k.code);
        else
          pc::TypeKey(k.code);
      }
      break;
    // Only x is scaled: `point 100 50` calls MouseMoveTo(400, 50).
    case CommandKind::kPoint: pc::MouseMoveTo(4 * c.x, c.y); break;
    case CommandKind::kMove: pc::MouseMoveMickeys(c.x, c.y); break;
    case CommandKind::kPress: SetButton(c.button, true); break;
    case CommandKind::kRelease: SetButton(c.button, false); break;
    // The one command that sets waitLeft, and so the one that makes RunScript stop before the
    // queue is empty. `wait 0` leaves it 0, and the next command runs at the same boundary.
    case CommandKind::kWait: state.waitLeft = c.frames; break;
    case CommandKind::kShot: {
      std::vector<uint8_t> rgb;
      int w = 0, h = 0;
      ScreenRgb(rgb, w, h);
      if (!WritePng(c.file, rgb.data(), w, h))
        std::fprintf(stderr, "quillmar-sim: script line %d: cannot write %s\n", c.line, c.file.c_str());
      break;
    }
    case CommandKind::kVram: WriteBytes(c.file, VisibleVram(), c.line); break;
    case CommandKind::kDac: WriteBytes(c.file, DacBytes(), c.line); break;
    case CommandKind::kReplace: ReplaceIssue(c.file, c.line); break;
  }
}

const char* ButtonName(uint16_t button) { return button == 1 ? "left" : button == 2 ? "right" : "middle"; }

// The command as the trace shows it. Character keys are written in decimal and extended keys as 0
// and a hexadecimal scan code, so code 59 reads " 59" or " 0,3Bh".
std::string Describe(const Command& c) {
  switch (c.kind) {
    case CommandKind::kKeys: {
      std::string out = "keys";
      char text[16];
      for (const KeyStroke& k : c.keys) {
        if (k.kind == KeyStroke::kBreak)
          std::snprintf(text, sizeof text, " break");
        else if (k.kind == KeyStroke::kExtended)
          std::snprintf(text, sizeof text, " 0,%02Xh", k.code);
        else
          std::snprintf(text, sizeof text, " %u", k.code);
        out += text;
      }
      return out;
    }
    case CommandKind::kPoint: return "point " + std::to_string(c.x) + " " + std::to_string(c.y);
    case CommandKind::kMove: return "move " + std::to_string(c.x) + " " + std::to_string(c.y);
    case CommandKind::kPress: return std::string("press ") + ButtonName(c.button);
    case CommandKind::kRelease: return std::string("release ") + ButtonName(c.button);
    case CommandKind::kWait: return "wait " + std::to_string(c.frames);
    case CommandKind::kShot: return "shot " + c.file;
    case CommandKind::kVram: return "vram " + c.file;
    case CommandKind::kDac: return "dac " + c.file;
    case CommandKind::kReplace: return "replace " + c.file;
  }
  return "";
}

}  // namespace

// Runs commands until one takes time or the script is spent.
void RunScript() {
  // The boundary that brings the count to 0 goes on to the next command: after `wait 3` at frame
  // 10, frames 11 and 12 return here and frame 13 continues.
  if (state.waitLeft > 0 && --state.waitLeft > 0) return;
  while (!state.script.empty()) {
    // Taken off the queue before it runs, so that a command whose mouse handler throws is not run
    // again at a later boundary.
    Command c = std::move(state.script.front());
    state.script.pop_front();
    // Traced before it is executed, so that whatever the command itself causes to be traced
    // follows its line.
    pc::Trace("# frame %llu, script line %d: %s", static_cast<unsigned long long>(state.frames), c.line,
              Describe(c).c_str());
    Execute(c);
    if (state.waitLeft > 0) return;
  }
  // Reached only with the queue empty and no wait left, so a final `wait` delays this until it has
  // run out. FrameBoundary counts framesSinceSpent up from the next boundary on.
  if (!state.spent) {
    state.spent = true;
    state.framesSinceSpent = 0;
  }
}

// A wait in progress is kept, and the new commands follow it. An empty list leaves spent as it is,
// so a countdown to the end of the run goes on undisturbed.
void QueueCommands(const std::vector<Command>& commands) {
  for (const Command& c : commands) state.script.push_back(c);
  if (!commands.empty()) state.spent = false;
}

// Parsed into a list of its own first, so a script with a bad line queues none of its commands.
bool QueueScript(std::string_view text, ScriptError& error) {
  std::vector<Command> commands;
  if (!ParseScript(text, commands, error)) return false;
  QueueCommands(commands);
  return true;
}

bool ScriptSpent() { return state.spent && state.waitLeft == 0; }

}  // namespace sim
