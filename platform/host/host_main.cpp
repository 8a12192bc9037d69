// quillmar: the reader on this machine, in the current directory.
#include <SDL.h>

#include "platform/common/pc.h"
#include "platform/common/run_files.h"
#include "platform/host/host_internal.h"
#include "shell/program.h"

int main() {
  pc::EnsureStandardDescriptors();
  // The menu file of this run: beside the issue, or in a per-user folder.
  std::string folder = pc::ChooseRunFolder(".");
  pc::UseRunFolder(folder.empty() ? "." : folder);
  pc::ResetDevices();
  host::Start();
  int code = QuillmarMain();
  pc::RemoveRunFiles();
  host::CloseDisplay();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return code;
}
