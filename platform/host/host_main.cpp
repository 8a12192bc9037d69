// quillmar: the reader on this machine, in the current directory.
#include <SDL.h>

#include "platform/common/pc.h"
#include "platform/host/host_internal.h"
#include "shell/program.h"

int main() {
  pc::ResetDevices();
  host::Start();
  int code = QuillmarMain();
  host::CloseDisplay();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return code;
}
