// A live preview's build: qmpack in a process group of its own, so that the
// end of the preview ends it (and whatever it started) at once instead of
// waiting for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "backends/host/watch_posix.h"

extern char** environ;

namespace host::watching {

namespace {

constexpr size_t kMostOutput = 1 << 20;
constexpr auto kGraceBeforeKill = std::chrono::milliseconds(500);

// SIGTERM to the group, SIGKILL to what is left of it after the grace.
void EndGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  auto end = std::chrono::steady_clock::now() + kGraceBeforeKill;
  int status;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      break;
    }
    usleep(10000);
  }
  kill(-pid, SIGKILL);  // anything it started that outlived it
}

std::vector<std::string> ReadInputs(const std::string& file) {
  std::vector<std::string> inputs;
  std::ifstream in(file, std::ios::binary);
  std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  for (size_t end; (end = list.find('\0', at)) != std::string::npos; at = end + 1)
    if (end > at) inputs.push_back(list.substr(at, end - at));
  unlink(file.c_str());
  return inputs;
}

}  // namespace

BuildRun RunBuild(const std::string& qmpack, const std::string& src, const std::string& out,
                  const std::string& inputsFile, int stopFd) {
  BuildRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.code = kNotStarted;
    run.output = std::string("cannot start ") + qmpack + ": " + std::strerror(errno) + "\n";
    return run;
  }
  unlink(inputsFile.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Its own group, the signals as a fresh process has them (the reader
  // ignores SIGPIPE).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {qmpack.c_str(), "build", "--inputs", inputsFile.c_str(), src.c_str(), out.c_str(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, qmpack.c_str(), &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    run.code = kNotStarted;
    run.output = "cannot start " + qmpack + ": " + std::strerror(spawned) + "\n";
    return run;
  }
  // Its output until it closes it, then its end; the stop at any time.
  bool open = true;
  for (;;) {
    int status;
    if (!open && waitpid(pid, &status, WNOHANG) == pid) {
      run.code = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
      if (run.code == kSignalled)
        run.output += std::string("qmpack: ended by a signal (") + strsignal(WTERMSIG(status)) + ")\n";
      break;
    }
    struct pollfd fds[2] = {{stopFd, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    poll(fds, open ? 2 : 1, open ? -1 : 20);
    if (fds[0].revents & POLLIN) {
      EndGroup(pid);
      run.code = kStopped;
      break;
    }
    if (!open || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      open = false;
    } else if (run.output.size() < kMostOutput) {
      run.output.append(buffer, static_cast<size_t>(got));
    }
  }
  close(pipeFds[0]);
  if (run.code != kStopped) run.inputs = ReadInputs(inputsFile);
  return run;
}

}  // namespace host::watching
