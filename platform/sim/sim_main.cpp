// quillmar-sim: the reader on the simulated PC, in the current directory.
#include "platform/common/pc.h"
#include "shell/program.h"

int main() {
  pc::ResetDevices();
  return QuillmarMain();
}
