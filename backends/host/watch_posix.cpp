// quillmar --watch on POSIX (watch.h): the builds, one after another in a
// thread of their own, each into a fresh folder of the preview's private
// folder; the program told of each good one; the wait for the first.
#include "backends/host/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "backends/common/pc.h"
#include "backends/common/disk_files.h"
#include "backends/common/run_system.h"
#include "backends/host/host_internal.h"
#include "backends/host/text_codec.h"
#include "backends/host/watch_posix.h"

namespace fs = std::filesystem;

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
// How long a change must rest before it is built (an editor that saves in
// steps is built once), and the longest wait for that however often it
// changes.
constexpr auto kSettle = std::chrono::milliseconds(100);
constexpr auto kMostSettle = std::chrono::seconds(2);
// The private folders: quillmar-watch-<pid>-XXXXXX, so that a later
// preview can tell those of a process that is gone.
constexpr char kFolderPrefix[] = "quillmar-watch-";

struct Watch {
  std::string src, root, qmpack, inputsFile;
  std::thread thread;
  int stop[2] = {-1, -1};  // written once, at the end
  int wake[2] = {-1, -1};
  watching::SourceWatch sources;
  std::string watchProblem;
  int attempts = 0;
  std::string firstFolder;
  std::vector<std::string> kept;  // the good builds not yet removed, oldest first
  // Shared with the program's thread.
  std::mutex lock;
  int good = -1;             // the number of the last good build
  bool cannotBuild = false;  // qmpack could not be started for the first build
  std::string error;         // the first line of the standing build error
  std::vector<std::string> errorLines;
  int failures = 0;
};

Watch* watch = nullptr;

// qmpack beside this executable (the build folder, an install's bin/), else
// the one on PATH.
std::string FindQmpack() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error && fs::exists(exe.parent_path() / "qmpack", error)) return (exe.parent_path() / "qmpack").string();
  return "qmpack";
}

std::string FolderOf(int attempt) { return watch->root + "/issue-" + std::to_string(attempt); }

// qmpack's errors, a line each, without its name and with the files named
// from the source folder; warnings left out.
std::vector<std::string> ErrorLines(const std::string& output) {
  const std::string folder = watch->src + "/";
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.rfind("qmpack: warning: ", 0) == 0 || line.empty()) continue;
    if (line.rfind("qmpack: ", 0) == 0) line = line.substr(8);
    if (line.rfind(folder, 0) == 0) line = line.substr(folder.size());
    lines.push_back(line);
  }
  if (lines.empty()) lines.push_back("qmpack failed");
  return lines;
}

// Ends a wait of the frame clock, so that the program's next poll comes now.
void Wake() {
  char byte = 1;
  if (watch->wake[1] >= 0 && write(watch->wake[1], &byte, 1) < 0) {}
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two builds hold the same files, byte for byte.
bool SameFiles(const std::string& a, const std::string& b) {
  std::error_code error;
  size_t count = 0;
  for (fs::directory_iterator it(a, error), end; !error && it != end; it.increment(error), count++) {
    fs::path other = fs::path(b) / it->path().filename();
    if (!it->is_regular_file() || fs::file_size(it->path(), error) != fs::file_size(other, error)) return false;
    if (error || Slurp(it->path()) != Slurp(other)) return false;
  }
  size_t others = 0;
  for (fs::directory_iterator it(b, error), end; !error && it != end; it.increment(error)) others++;
  return !error && count == others;
}

// A build's end: a good one replaces the program's issue (unless it is the
// same), a failed one stands as the error until the next good one.
void TakeBuild(const watching::BuildRun& run, int attempt) {
  std::string out = FolderOf(attempt);
  bool first = watch->good < 0;
  if (run.code != 0) {
    if (first && run.code == watching::kNotStarted)
      std::fprintf(stderr, "quillmar: %s", run.output.c_str());
    else
      std::fprintf(stderr, "quillmar: the build of %s failed; %s:\n%s", watch->src.c_str(),
                   first ? "the preview opens at the first save that builds" : "the last good issue stays",
                   run.output.c_str());
    std::lock_guard<std::mutex> hold(watch->lock);
    watch->errorLines = ErrorLines(run.output);
    watch->error = watch->errorLines.front();
    watch->failures++;
    watch->cannotBuild = first && run.code == watching::kNotStarted;
    Wake();
    return;
  }
  std::error_code ignored;
  bool same = !first && SameFiles(FolderOf(watch->good), out);
  {
    std::lock_guard<std::mutex> hold(watch->lock);
    watch->error.clear();
    watch->errorLines.clear();
    if (!same) watch->good = attempt;
  }
  if (same) {
    fs::remove_all(out, ignored);
    Wake();
    return;
  }
  watch->kept.push_back(out);
  if (first) {
    watch->firstFolder = out;
  } else {
    std::fprintf(stderr, "quillmar: rebuilt %s\n", watch->src.c_str());
    diskfiles::NoteIssueReplaced(out.c_str());
  }
  Wake();
  // The folders before the one the program is in go.
  std::string entered = diskfiles::EnteredIssueFolder();
  if (entered.empty()) entered = watch->firstFolder;
  std::vector<std::string> left;
  for (const std::string& folder : watch->kept) {
    if (folder == out || folder == entered)
      left.push_back(folder);
    else
      fs::remove_all(folder, ignored);
  }
  watch->kept = left;
}

void Follow(const std::vector<std::string>& inputs, const timespec& since, bool& changed) {
  std::string problem;
  changed = watch->sources.Follow(watch->src, inputs, since, problem);
  if (!problem.empty() && problem != watch->watchProblem)
    std::fprintf(stderr, "quillmar: cannot watch %s: saves there are not seen\n", problem.c_str());
  watch->watchProblem = problem;
}

// Rests until a notification concerns the issue, then until the save is
// done; false when the watch stops first.
bool AwaitChange() {
  struct pollfd fds[2] = {{watch->stop[0], POLLIN, 0}, {watch->sources.Fd(), POLLIN, 0}};
  do {
    poll(fds, 2, -1);
    if (fds[0].revents) return false;
  } while (!watch->sources.TakeEvents());
  Clock::time_point start = Clock::now(), quiet = start;
  for (;;) {
    auto left = std::min(quiet + kSettle, start + kMostSettle) - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    int milliseconds = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (poll(fds, 2, milliseconds) <= 0) continue;
    if (fds[0].revents) return false;
    if (watch->sources.TakeEvents()) quiet = Clock::now();
  }
}

void Run() {
  // The source folder is watched before the first build reads it.
  timespec since;
  bool pending;
  clock_gettime(CLOCK_REALTIME, &since);
  Follow({}, since, pending);
  pending = true;
  for (;;) {
    if (!pending && !AwaitChange()) return;
    clock_gettime(CLOCK_REALTIME, &since);
    int attempt = watch->attempts++;
    watching::BuildRun run =
        watching::RunBuild(watch->qmpack, watch->src, FolderOf(attempt), watch->inputsFile, watch->stop[0]);
    if (run.code == watching::kStopped) return;
    run.inputs.push_back(watch->src + "/manifest.toml");
    Follow(run.inputs, since, pending);
    TakeBuild(run, attempt);
    if (watch->cannotBuild) return;
  }
}

// The private folders of previews whose process is gone.
void RemoveDeadPreviews(const std::string& base) {
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    char* rest = nullptr;
    long pid = std::strtol(name.c_str() + sizeof kFolderPrefix - 1, &rest, 10);
    if (pid <= 0 || *rest != '-' || std::strlen(rest) != 7) continue;
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    std::error_code ignored;
    if (!pc::runsystem::ProcessRuns(pid)) fs::remove_all(it->path(), ignored);
  }
}

std::string PrivateFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string own = std::string(kFolderPrefix) + std::to_string(getpid()) + "-XXXXXX";
  for (std::string base : {std::string(runtime && *runtime == '/' ? runtime : "/tmp"), std::string("/tmp")}) {
    RemoveDeadPreviews(base);
    std::string pattern = base + "/" + own;
    if (mkdtemp(pattern.data())) return pattern;
  }
  return "";
}

// The waiting screen: what the preview waits for, then qmpack's errors, as
// many as the text screen holds.
void ShowErrors(const std::vector<std::string>& errors) {
  constexpr size_t kWidth = textscreen::kColumns;
  std::vector<std::pair<uint8_t, std::string>> rows;
  auto add = [&](uint8_t colour, const std::string& utf8) {
    std::string text;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t at = 0; at < utf8.size();) {
      char32_t c;
      size_t used = DecodeUtf8(bytes + at, utf8.size() - at, c);
      at += used ? used : utf8.size();
      int glyph = c < 0x20 ? -1 : TypedToCp437(c);
      text += static_cast<char>(glyph >= 0x20 ? glyph : '?');
    }
    do {
      rows.push_back({colour, text.substr(0, kWidth)});
      text.erase(0, std::min(text.size(), kWidth));
    } while (!text.empty());
  };
  add(15, "quillmar --watch " + watch->src);
  add(15, "The sources do not build yet: the issue opens at the first save that builds.");
  add(7, "");
  for (const std::string& line : errors) add(12, line);
  size_t most = textscreen::kRows;
  if (rows.size() > most) {
    rows.resize(most - 1);
    rows.push_back({7, "... (every error is on standard error)"});
  }
  if (rows.back().second.size() == kWidth) rows.back().second.pop_back();
  ShowHostText(rows);
}

// Until the first good build: its errors on the text screen and in the
// title while it fails. Answers 0, or the exit code of a preview that ends
// first: 255 after a Ctrl-Break (the window closed, a signal, Ctrl-C typed
// on the terminal), 1 when qmpack cannot be started.
int AwaitFirstBuild() {
  int shown = 0;
  for (;;) {
    std::vector<std::string> errors;
    int failures;
    {
      std::lock_guard<std::mutex> hold(watch->lock);
      if (watch->good >= 0) break;
      if (watch->cannotBuild) return 1;
      errors = watch->errorLines;
      failures = watch->failures;
    }
    if (failures != shown) {
      ShowErrors(errors);
      shown = failures;
    }
    PumpWindowEvents();
    PresentIfChanged();
    // A pipe's keys are the sound prompt's; a terminal's are dropped but for
    // Ctrl-C.
    if (StdinIsTerminal() && TerminalPollKeys())
      while (pc::KeyAvailable())
        if (pc::KeyPop() == 3) pc::breakPending = true;
    if (TakeBreakSignal() || pc::breakPending) return 255;
    int windowFd = WindowEventFd();
    if (WindowOpen() && windowFd < 0) {
      WaitForWindowEvent(50);
    } else {
      WaitForReadable(windowFd, StdinIsTerminal() ? TerminalInputFd() : -1, watch->wake[0], 1'000'000'000);
    }
    DrainWatchWake();
  }
  if (shown) {
    ShowHostText({});
    pc::KeyFlush();
  }
  return 0;
}

}  // namespace

std::string StartWatch(const std::string& src, int& exitCode) {
  static Watch state;
  watch = &state;
  exitCode = 1;
  std::error_code error;
  watch->src = fs::absolute(src, error).lexically_normal().string();
  if (watch->src.size() > 1 && watch->src.back() == '/') watch->src.pop_back();
  watch->qmpack = FindQmpack();
  watch->root = PrivateFolder();
  if (watch->root.empty()) {
    std::fprintf(stderr, "quillmar: no private folder for the preview (%s)\n", std::strerror(errno));
    return "";
  }
  watch->inputsFile = watch->root + "/inputs";
  if (pipe2(watch->stop, O_CLOEXEC) != 0 || pipe2(watch->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "quillmar: the preview cannot start (%s)\n", std::strerror(errno));
    StopWatch();
    return "";
  }
  std::string problem = watch->sources.Open();
  if (!problem.empty()) std::fprintf(stderr, "quillmar: %s: the preview does not see saves\n", problem.c_str());
  watch->thread = std::thread(Run);
  exitCode = AwaitFirstBuild();
  if (exitCode != 0) {
    StopWatch();
    return "";
  }
  std::lock_guard<std::mutex> hold(watch->lock);
  return FolderOf(watch->good);
}

void StopWatch() {
  if (!watch) return;
  char byte = 1;
  if (watch->stop[1] >= 0 && write(watch->stop[1], &byte, 1) < 0) {}
  if (watch->thread.joinable()) watch->thread.join();
  std::error_code ignored;
  if (!watch->root.empty()) fs::remove_all(watch->root, ignored);
  for (int* fds : {watch->stop, watch->wake})
    for (int i = 0; i < 2; i++)
      if (fds[i] >= 0) close(fds[i]), fds[i] = -1;
  watch = nullptr;
}

std::string WatchTitle(const std::string& title) {
  if (!watch) return title;
  std::lock_guard<std::mutex> hold(watch->lock);
  if (watch->error.empty()) return title;
  return "Quillmar - build error: " + watch->error;
}

int WatchWakeFd() { return watch ? watch->wake[0] : -1; }

void DrainWatchWake() {
  if (!watch || watch->wake[0] < 0) return;
  char bytes[64];
  while (read(watch->wake[0], bytes, sizeof bytes) > 0) {}
}

}  // namespace host
