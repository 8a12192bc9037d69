// quillmar in a browser tab: the files are preloaded under /issue.
#include "backends/common/disk_system.h"
#include "backends/common/pc.h"
#include "program/shell/program.h"

int main() {
  if (!pc::disksystem::EnterFolder("/issue")) return 2;
  pc::ResetDevices();
  return QuillmarMain();
}
