// quillmar: the reader on this machine, in the current directory.
#include "platform/common/pc.h"
#include "shell/program.h"

int main() {
  pc::ResetDevices();
  pc::machine.vesa = false;
  return QuillmarMain();
}
