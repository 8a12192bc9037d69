// Running the program on the simulated PC: the machine put to power-on with
// the options' configuration, the program run to its end, the machine let go.
#include "backends/common/pc.h"
#include "backends/sim/sim_devices.h"
#include "backends/sim/sim_state.h"
#include "pc/program_end.h"

namespace sim {

void Reset(const Options& options) {
  pc::machine.mouse = options.mouse;
  pc::machine.xms = options.xms;
  pc::machine.xmsFreeKb = options.xmsKb;
  pc::machine.vesa = options.vesa;
  pc::machine.granularityKb = options.granularityKb;
  pc::machine.windowSizeKb = options.windowKb;
  pc::machine.xResolution = options.xResolution;
  sim::readOnlyDirectory = options.readOnly;
  sim::soundDeviceResponds = options.soundDevice;
  sim::forcedDriverCode = options.driverCode;
  sim::forcedModuleCode = options.moduleCode;
  pc::ResetDevices();

  const uint8_t* font = state.textFont;
  state = State{};
  state.textFont = font;
  state.armed = options.endAfterScript;
  state.framesAfterScript = options.framesAfterScript;
  ClearTextScreen();
}

void Release() {
  Options idle;
  idle.endAfterScript = false;
  Reset(idle);
  pc::machine = pc::Machine{};
  pc::ResetDevices();
}

void SetTextFont(const uint8_t* font) { state.textFont = font; }

int RunProgram(const Program& program) {
  if (program.textFont) state.textFont = program.textFont;
  if (program.resetState) program.resetState();
  int code = 0;
  try {
    code = program.main ? program.main() : 0;
  } catch (const ProgramEnd& end) {
    code = end.exitCode;
  }
  state.ending = true;  // nothing of the script runs after the program
  FlushConsole();
  sim::SoundCloseOutput();
  return code;
}

}  // namespace sim
