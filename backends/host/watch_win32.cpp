// quillmar --watch on Windows: the live preview is the Linux edition's (it
// builds with qmpack in a process of its own, watched through POSIX); here
// the option says so and the reader does not start.
#include <string>

#include "backends/host/host_internal.h"
#include "backends/host/watch.h"

namespace host {

std::string StartWatch(const std::string&, int& exitCode) {
  exitCode = 1;
  ShowMessage(
      "quillmar: --watch is not in the Windows edition: build the issue with qmpack.exe build SRC OUT and read OUT\n",
      true);
  return "";
}

void StopWatch() {}

std::string WatchTitle(const std::string& title) { return title; }

int WatchWakeFd() { return -1; }

void DrainWatchWake() {}

}  // namespace host
