// quillmar in a browser tab: the files are preloaded under /issue.
#include <unistd.h>

#include "platform/common/pc.h"
#include "shell/program.h"

int main() {
  if (chdir("/issue") != 0) return 2;
  pc::ResetDevices();
  return QuillmarMain();
}
