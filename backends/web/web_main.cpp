// quillmar in a browser tab: the files are preloaded under /issue.
#include <unistd.h>

#include "backends/common/pc.h"
#include "program/shell/program.h"

int main() {
  if (chdir("/issue") != 0) return 2;
  pc::ResetDevices();
  return QuillmarMain();
}
