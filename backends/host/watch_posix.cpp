/*
 * Keeps a built copy of a source folder current by looking at the tree again and again and running
 * qmpack after each change that has come to rest. StartWatch makes build 0 on the caller's thread,
 * then starts Run, which compares snapshots and calls Rebuild; each good build goes into the next
 * numbered folder under one private root. A good build is announced through diskfiles and a failed
 * one through the error text, and both end with a byte in the wake pipe. The two threads share the
 * error under the lock; src, root and qmpack are set before the thread starts and stay fixed.
 */
#include "backends/host/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "backends/common/disk_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace host {

namespace {

// How often the sources are looked at, and how long a change must rest
// before it is built (an editor that saves in steps is built once).
constexpr auto kLookEvery = std::chrono::milliseconds(150);
constexpr auto kSettle = std::chrono::milliseconds(100);
// A source folder of more files than this is not watched beyond them.
constexpr size_t kMostFiles = 10000;

struct Watch {
  std::string src, root, qmpack;
  // The last good build. A failed one leaves it as it is, so the next attempt takes the same
  // number; like oldest, it is touched by the watch thread only.
  int generation = 0;
  int oldest = 0;  // the oldest build folder not yet removed
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::string error;  // the first line of the standing build error
  int wake[2] = {-1, -1};
};

Watch* watch = nullptr;

// qmpack beside this executable (the build folder, an install's bin/), else
// the one on PATH.
std::string FindQmpack() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error && fs::exists(exe.parent_path() / "qmpack", error)) return (exe.parent_path() / "qmpack").string();
  // Without a slash in the name, posix_spawnp searches PATH.
  return "qmpack";
}

// Runs qmpack build src out; answers its exit code and what it wrote.
int Build(const std::string& qmpack, const std::string& src, const std::string& out, std::string& output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* argv[] = {qmpack.c_str(), "build", src.c_str(), out.c_str(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, qmpack.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must go first, or the read below would never see the end of the
  // output.
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t got;
  // Read to the end before waitpid: a child facing a full pipe would block and never exit. Past 1
  // MiB the output is still read, but dropped.
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0 && output.size() < 1 << 20) output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  if (spawned != 0) {
    output = "cannot start " + qmpack + ": " + std::strerror(spawned) + "\n";
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the sources are now: each file's path, size and time of change.
using Snapshot = std::map<std::string, std::pair<uintmax_t, int64_t>>;
Snapshot Look(const std::string& src) {
  Snapshot files;
  std::error_code error;
  fs::recursive_directory_iterator it(src, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end && files.size() < kMostFiles; it.increment(error)) {
    // Kept apart from the walk's own error, so a file that vanishes between listing and query does
    // not end the walk.
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    auto time = it->last_write_time(e).time_since_epoch().count();
    files[it->path().string()] = {it->file_size(e), static_cast<int64_t>(time)};
  }
  return files;
}

std::string FolderOf(int generation) { return watch->root + "/issue-" + std::to_string(generation); }

// Skips empty lines and warnings and cuts the 8-character prefix: "qmpack: warning: x", then
// "qmpack: a.txt: bad" gives "a.txt: bad".
std::string FirstError(const std::string& output) {
  size_t at = 0;
  std::string line;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    line = output.substr(at, end - at);
    at = end + 1;
    if (line.rfind("qmpack: warning: ", 0) == 0 || line.empty()) continue;
    if (line.rfind("qmpack: ", 0) == 0) line = line.substr(8);
    return line;
  }
  return "qmpack failed";
}

// Ends a wait of the frame clock, so that the program's next poll comes now.
void Wake() {
  char byte = 1;
  // A full pipe makes this fail at once, which does no harm: the bytes in it already make the
  // other end readable.
  if (watch->wake[1] >= 0 && write(watch->wake[1], &byte, 1) < 0) {}
}

void Rebuild() {
  int next = watch->generation + 1;
  std::string out = FolderOf(next), output;
  int code = Build(watch->qmpack, watch->src, out, output);
  if (code != 0) {
    std::fprintf(stderr, "quillmar: the build of %s failed; the last good issue stays:\n%s", watch->src.c_str(),
                 output.c_str());
    {
      std::lock_guard<std::mutex> hold(watch->lock);
      watch->error = FirstError(output);
    }
    Wake();
    return;
  }
  watch->generation = next;
  {
    std::lock_guard<std::mutex> hold(watch->lock);
    watch->error.clear();
  }
  std::fprintf(stderr, "quillmar: rebuilt %s\n", watch->src.c_str());
  // Noted before the wake, so that the woken program finds the replacement.
  diskfiles::NoteIssueReplaced(out.c_str());
  Wake();
  // The folders before the one the program is in go.
  std::string entered = diskfiles::EnteredIssueFolder();
  if (entered.empty()) entered = FolderOf(0);
  // With next 3, oldest 0 and the program in issue-2, folders 0 and 1 go and the loop stops at 2.
  // The newest is never reached.
  std::error_code ignored;
  while (watch->oldest < next && FolderOf(watch->oldest) != entered) fs::remove_all(FolderOf(watch->oldest++), ignored);
}

void Run() {
  Snapshot seen = Look(watch->src);
  while (!watch->stop) {
    std::this_thread::sleep_for(kLookEvery);
    Snapshot now = Look(watch->src);
    if (now == seen) continue;
    // Let the save finish.
    for (;;) {
      std::this_thread::sleep_for(kSettle);
      Snapshot settled = Look(watch->src);
      if (settled == now) break;
      now = settled;
    }
    // Taken before the build: a save made while it runs differs from this at the next look and is
    // built too. A failed build is not repeated until something changes.
    seen = now;
    Rebuild();
  }
}

// mkdtemp fills in the X's in place and makes the folder for this user alone; /tmp serves when the
// runtime folder is unset or refuses.
std::string PrivateFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  std::string pattern = base + "/quillmar-watch-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    pattern = "/tmp/quillmar-watch-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
  }
  return pattern;
}

}  // namespace

std::string StartWatch(const std::string& src) {
  static Watch state;
  // Set before the first Build, since FolderOf reads the root through it.
  watch = &state;
  std::error_code error;
  watch->src = fs::absolute(src, error).string();
  watch->qmpack = FindQmpack();
  watch->root = PrivateFolder();
  if (watch->root.empty()) {
    std::fprintf(stderr, "quillmar: no private folder for the preview (%s)\n", std::strerror(errno));
    return "";
  }
  std::string output;
  if (Build(watch->qmpack, watch->src, FolderOf(0), output) != 0) {
    std::fprintf(stderr, "%s", output.c_str());
    StopWatch();
    return "";
  }
  // Made before the thread that writes to it. Without a pipe the preview still runs, but Wake does
  // nothing and WatchWakeFd answers -1.
  if (pipe2(watch->wake, O_CLOEXEC | O_NONBLOCK) != 0) watch->wake[0] = watch->wake[1] = -1;
  watch->thread = std::thread(Run);
  return FolderOf(0);
}

void StopWatch() {
  if (!watch) return;
  watch->stop = true;
  // The thread must have ended before its folders are removed and the pointer is cleared, as it
  // uses both.
  if (watch->thread.joinable()) watch->thread.join();
  std::error_code ignored;
  if (!watch->root.empty()) fs::remove_all(watch->root, ignored);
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
  // Ends when the non-blocking pipe is empty, so several wakes count as one.
  while (read(watch->wake[0], bytes, sizeof bytes) > 0) {}
}

}  // namespace host
