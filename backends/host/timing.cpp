// The host's own timings, for measuring the reader from outside: under
// --timing FILE, one line per moment, "<what> <nanoseconds>" on
// CLOCK_MONOTONIC (the clock other processes on the machine share): "start"
// when the process begins, "key-wait" when the program first waits for a
// key, "key-read" for each key it takes in text mode, "input" when input
// arrives after the last present, "present" for each frame shown (with the
// number of pixels that changed), "wait"
// when the clock stops for input. At the end a summary line: the time from
// input arrival to the present of the next frame, median and 99th
// percentile. --verbose logs what the window draws with on stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/host/host_internal.h"

namespace host {
namespace {

FILE* timingFile = nullptr;
int64_t unpresentedInput = -1;  // when input arrived that no present has shown yet
std::vector<int64_t> inputToPresent;

// The steady clock: CLOCK_MONOTONIC on Linux, the performance counter on
// Windows.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Line(const char* what, int64_t when) {
  if (timingFile) std::fprintf(timingFile, "%s %lld\n", what, static_cast<long long>(when));
}

void Summary() {
  if (!timingFile) return;
  if (!inputToPresent.empty()) {
    std::vector<int64_t> sorted = inputToPresent;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    std::fprintf(timingFile, "summary input-to-present events %zu median_ns %lld p99_ns %lld\n", n,
                 static_cast<long long>(sorted[n / 2]), static_cast<long long>(sorted[(n * 99) / 100]));
  }
  std::fclose(timingFile);
  timingFile = nullptr;
}

}  // namespace

void TimingStart(const char* path) {
  timingFile = std::fopen(path, "w");
  if (!timingFile) {
    std::fprintf(stderr, "quillmar: cannot write the timings to %s\n", path);
    std::exit(2);
  }
  std::setvbuf(timingFile, nullptr, _IOLBF, 0);
  Line("start", Now());
  std::atexit(Summary);
}

void TimingEvent(const char* what) {
  if (timingFile) Line(what, Now());
}

void TimingInput() {
  if (!timingFile || unpresentedInput >= 0) return;
  unpresentedInput = Now();
  Line("input", unpresentedInput);
}

bool TimingOn() { return timingFile != nullptr; }

void TimingPresent(uint32_t changedPixels) {
  if (!timingFile) return;
  int64_t now = Now();
  std::fprintf(timingFile, "present %lld %u\n", static_cast<long long>(now), changedPixels);
  if (unpresentedInput >= 0) inputToPresent.push_back(now - unpresentedInput);
  unpresentedInput = -1;
}

void TimingWait() { TimingEvent("wait"); }

void TakeHostOptions(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      SetVerbose(true);
    } else if (std::strcmp(argv[i], "--timing") == 0 && i + 1 < argc) {
      TimingStart(argv[++i]);
    } else if (std::strncmp(argv[i], "--timing=", 9) == 0) {
      TimingStart(argv[i] + 9);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
}

}  // namespace host
