// The host backend, end to end: build/quillmar and build/tools/hostdemo run
// as a user runs them, with SDL's dummy video driver (or no display at all),
// stdin from a pipe or a pseudo-terminal. Plus the two pieces of the host
// that are plain functions: the screen conversion and the console's code
// page.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>

#include "backends/common/pc.h"
#include "backends/host/pointer_map.h"
#include "backends/host/present.h"
#include "backends/host/text_codec.h"

namespace {

const std::string kQuillmar = QM_BINARY_DIR "/quillmar";
const std::string kHostDemo = QM_BINARY_DIR "/tools/hostdemo/hostdemo";
const std::string kIssue = QM_BINARY_DIR "/issue";

struct Outcome {
  std::string output;  // stdout and stderr together
  int exitCode = -1;   // -1: killed by a signal
  int signal = 0;
};

// What the child gets: its working directory, its environment changes, and
// either a pipe for stdin (keys written, then the pipe closed or held open)
// or a pseudo-terminal for stdin and stdout.
struct Launch {
  std::string program;
  std::string directory = "/";
  std::vector<std::pair<std::string, std::string>> environment = {{"SDL_VIDEODRIVER", "dummy"},
                                                                  {"SDL_AUDIODRIVER", "dummy"}};
  bool unsetDisplay = false;
  std::vector<std::string> arguments = {};
  bool asOrdinaryUser = false;  // when the tests run as root: as nobody (uid and gid 65534)
};

[[noreturn]] void Exec(const Launch& launch) {
  std::vector<char*> argv = {const_cast<char*>(launch.program.c_str())};
  for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(launch.program.c_str(), argv.data());
  _exit(121);
}

void SetUpChildEnvironment(const Launch& launch) {
  if (launch.unsetDisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  for (const auto& [name, value] : launch.environment) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  if (launch.asOrdinaryUser && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    _exit(119);
  if (chdir(launch.directory.c_str()) != 0) _exit(120);
}

// Reads fd until it ends or `until` appears, or the time is up.
bool ReadUntil(int fd, std::string& into, const std::string& until, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!until.empty() && into.find(until) != std::string::npos) return true;
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return until.empty();
    into.append(buffer, static_cast<size_t>(n));
  }
}

Outcome Finish(pid_t pid, int outFd, Outcome run) {
  if (!ReadUntil(outFd, run.output, "", 20000)) kill(pid, SIGKILL);
  close(outFd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// The child of `launch` with its stdin the write end `in` and its stdout
// and stderr together the read end `out`; -1 when no pipe could be made.
pid_t SpawnWithPipes(const Launch& launch, int& in, int& out) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(fromChild[1], 2);
    close(toChild[0]), close(toChild[1]), close(fromChild[0]), close(fromChild[1]);
    SetUpChildEnvironment(launch);
    Exec(launch);
  }
  close(toChild[0]);
  close(fromChild[1]);
  signal(SIGPIPE, SIG_IGN);
  in = toChild[1];
  out = fromChild[0];
  return pid;
}

// A child with stdin from a pipe. `keys` are written at once; the pipe is
// then closed (stdin at its end) unless `holdOpenUntil` names output to wait
// for, after which `then` runs (e.g. sends a signal) and the pipe stays open
// until the child has ended.
Outcome RunWithPipe(const Launch& launch, const std::string& keys, const std::string& holdOpenUntil = "",
                    const std::function<void(pid_t)>& then = nullptr) {
  int in = -1, out = -1;
  pid_t pid = SpawnWithPipes(launch, in, out);
  if (pid < 0) return {};
  if (!keys.empty()) (void)!write(in, keys.data(), keys.size());
  Outcome run;
  if (holdOpenUntil.empty()) {
    close(in);
  } else {
    ReadUntil(out, run.output, holdOpenUntil, 20000);
    if (then) then(pid);
  }
  Outcome finished = Finish(pid, out, run);
  if (!holdOpenUntil.empty()) close(in);
  return finished;
}

// A child with stdin from a pipe, driven in steps: each step waits for its
// output to appear (none: at once), then writes its keys. Stdin is closed
// after the last step.
struct Step {
  std::string awaited, keys;
};
Outcome RunInSteps(const Launch& launch, const std::vector<Step>& steps) {
  int in = -1, out = -1;
  pid_t pid = SpawnWithPipes(launch, in, out);
  if (pid < 0) return {};
  Outcome run;
  for (const Step& step : steps) {
    if (!step.awaited.empty() && !ReadUntil(out, run.output, step.awaited, 20000)) break;
    (void)!write(in, step.keys.data(), step.keys.size());
  }
  close(in);
  return Finish(pid, out, run);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

#define REQUIRE_PROGRAM(path) \
  if (!Exists(path)) GTEST_SKIP() << path << " is not built"

TEST(HostEndToEnd, MissingDataFileIsARuntimeErrorWithTheTerminalUntouched) {
  REQUIRE_PROGRAM(kQuillmar);
  char pattern[] = "/tmp/quillmar-host-XXXXXX";
  std::string dir = mkdtemp(pattern);
  // A copy of the reader with no issue beside it (the build's reader has the
  // sample issue there, build/issue, and would read that).
  std::filesystem::create_directory(dir + "/reader");
  std::filesystem::copy_file(kQuillmar, dir + "/reader/quillmar");
  Launch launch{dir + "/reader/quillmar", dir};
  Outcome run = RunWithPipe(launch, "");
  std::filesystem::remove_all(dir);
  // Nothing but the message, no escape codes when stdout is not a terminal,
  // and on stderr where the reader looked.
  EXPECT_EQ(run.output,
            "Runtime error 2 at open quillmar.dt0.\nquillmar: quillmar.dt0 is not in the issue folder " + dir + "\n");
  EXPECT_EQ(run.exitCode, 2);
}

// An ordinary user with no runtime folder, no home to write in and a
// read-only issue: the section menu goes to a private folder of the user's
// in the system's temporary folder; when even that cannot be had, the
// program's stop names on stderr every folder that was tried.
TEST(HostEndToEnd, TheMenuFileWithNoRunFolderButTheTemporaryOne) {
  REQUIRE_PROGRAM(kQuillmar);
  if (!Exists(kIssue + "/quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << kIssue;
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/quillmar-host-XXXXXX";
  const fs::path base = mkdtemp(pattern);
  fs::copy(kIssue, base / "issue");
  fs::create_directory(base / "tmp");
  fs::permissions(base, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  fs::permissions(base / "tmp", fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(base / "issue", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string uid = std::to_string(geteuid() == 0 ? 65534 : geteuid());
  struct Case {
    const char* what;
    std::string temporary;
    int exitCode;
    std::string said;
  } cases[] = {
      {"the temporary folder", (base / "tmp").string(), 255, "\nPoems - page 1 of 1\n"},
      {"nothing usable", (base / "gone").string(), 5,
       "Runtime error 5 at create ~menu~.tmp.\nquillmar: no folder to write the section menu in; tried " +
           (base / "issue").string() + ", /nonexistent/.cache/quillmar, " + (base / "gone").string() + "/quillmar-" +
           uid + ", " + (base / "gone").string() + "/quillmar-" + uid + "-XXXXXX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch{kQuillmar, base.string()};
    launch.environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", ""},
                          {"XDG_CACHE_HOME", ""},       {"HOME", "/nonexistent"},     {"TMPDIR", c.temporary}};
    launch.arguments = {"--text-mirror", "--exit-at-end", "issue"};
    launch.asOrdinaryUser = true;
    // No sound; once the menu is up, Ctrl-A clicks the line under the
    // pointer (Poems).
    Outcome run = RunInSteps(launch, {{"", "0"}, {"> Poems\n", "\x01"}, {c.said, ""}});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    if (c.exitCode == 255) {
      EXPECT_EQ(run.output.find("Runtime error"), std::string::npos) << run.output;
      const fs::path own = base / "tmp" / ("quillmar-" + uid);
      EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_TRUE(fs::is_empty(own));  // the menu file goes at the end
    }
  }
  fs::permissions(base / "issue", fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(base);
}

// The command line is the machine's: the issue folder, --help, --version,
// and a one-line usage error (exit code 2) for anything else, before any
// window or console output.
TEST(HostEndToEnd, CommandLine) {
  REQUIRE_PROGRAM(kQuillmar);
  if (!Exists(kIssue + "/quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << kIssue;
  char pattern[] = "/tmp/quillmar-host-XXXXXX";
  std::string empty = mkdtemp(pattern);
  struct Case {
    std::vector<std::string> arguments;
    std::string directory;
    std::string starts;  // what the output starts with
    int exitCode;
  };
  const Case cases[] = {
      {{"--help"}, "/", "Usage: quillmar [OPTION]... [ISSUE-FOLDER]\n", 0},
      {{"--version"}, "/", "quillmar 1.0.0\n", 0},
      {{"--fullscreen"}, "/", "quillmar: unknown option '--fullscreen' (try 'quillmar --help')\n", 2},
      {{"-x", "--help"}, "/", "quillmar: unknown option '-x' (try 'quillmar --help')\n", 2},
      {{kIssue, empty}, "/", "quillmar: one issue folder only, not also '" + empty + "' (try 'quillmar --help')\n", 2},
      {{empty + "/none"}, "/", "quillmar: no such folder '" + empty + "/none' (try 'quillmar --help')\n", 2},
      // The folder given is the one read, wherever the reader starts...
      {{empty}, kIssue, "Runtime error 2 at open quillmar.dt0.\n", 2},
      {{"--exit-at-end", kIssue}, empty, "\n Select Sound Card: \n", 255},
      // ... and without one, the current folder when it holds the issue.
      {{}, kIssue, "\n Select Sound Card: \n", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    Launch launch{kQuillmar, c.directory};
    launch.arguments = c.arguments;
    Outcome run = RunWithPipe(launch, "");
    EXPECT_EQ(run.output.substr(0, c.starts.size()), c.starts) << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (c.starts.rfind("quillmar: ", 0) == 0) {
      EXPECT_EQ(run.output, c.starts);  // one line, nothing else
    }
  }
  // The help says how to free the mouse the window holds.
  Launch help{kQuillmar};
  help.arguments = {"--help"};
  EXPECT_NE(RunWithPipe(help, "").output.find("Ctrl+F10 frees it"), std::string::npos);
  // The host's own options come out before the rest is read: --timing
  // writes its moments, one a line.
  Launch timed{kQuillmar, empty};
  timed.arguments = {"--timing", empty + "/timing.txt", "--verbose", "--exit-at-end", kIssue};
  Outcome run = RunWithPipe(timed, "");
  EXPECT_EQ(run.exitCode, 255) << run.output;
  std::ifstream in(empty + "/timing.txt");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.rfind("start ", 0), 0u) << log;
  EXPECT_NE(log.find("\nkey-wait "), std::string::npos) << log;
  std::filesystem::remove_all(empty);
}

// The reader of standard output (the text mirror's, say) holds nothing up:
// one that goes away (`quillmar --text-mirror | head -c 50`) ends the
// output, not the reader; one that stops reading, with its
// pipe full, leaves the reader running all the same. Either way the reader
// goes on taking keys (a section opened and left, again and again) and ends
// as usual at the end of its input.
TEST(HostEndToEnd, AReaderOfTheOutputThatGoesOrStopsHoldsNothingUp) {
  REQUIRE_PROGRAM(kQuillmar);
  if (!Exists(kIssue + "/quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << kIssue;
  for (bool goes : {true, false}) {
    SCOPED_TRACE(goes ? "the reader goes" : "the reader stops reading");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);  // full after a few screens
    Launch launch{kQuillmar, kIssue};
    launch.arguments = {"--text-mirror", "--exit-at-end"};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      SetUpChildEnvironment(launch);
      Exec(launch);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    std::string seen;
    ASSERT_EQ(write(in[1], "0", 1), 1);
    // The main menu is up and takes keys once the mirror has its highlight.
    ReadUntil(out[0], seen, "> Poems\n", 20000);
    if (goes) close(out[0]);
    for (int i = 0; i < 4; i++) {
      // Ctrl-A opens the line under the pointer (Poems), Ctrl-B goes back.
      for (const char* key : {"\x01", "\x02"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!write(in[1], key, 1);
      }
    }
    close(in[1]);
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!goes) close(out[0]);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // Ctrl-Break at the end of input (or, on a machine so loaded that a key
    // came before its screen took keys, a Ctrl-B on the main menu: Quit).
    if (WIFEXITED(status)) {
      EXPECT_TRUE(WEXITSTATUS(status) == 255 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
  }
}

// With no window that takes keys (SDL's dummy driver here), the end of
// standard input is a Ctrl-Break, as on a machine with no keyboard.
TEST(HostEndToEnd, StdinEndingAtThePromptIsABreak) {
  REQUIRE_PROGRAM(kQuillmar);
  if (!Exists(kIssue + "/quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << kIssue;
  Launch launch{kQuillmar, kIssue};
  Outcome run = RunWithPipe(launch, "");
  EXPECT_NE(run.output.find("Select Sound Card"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() >= 3 ? run.output.size() - 3 : 0), "^C\n") << run.output;
  EXPECT_EQ(run.exitCode, 255);
}

// The test screen, keys from a pipe: characters as they are, Esc ends the
// program normally; stdin's end (with or without keys before it) or a
// SIGINT/SIGTERM is a Ctrl-Break: "^C" and 255 at the next key read.
TEST(HostEndToEnd, KeysFromAPipeAndTheWaysToBreak) {
  REQUIRE_PROGRAM(kHostDemo);
  struct Case {
    const char* name;
    std::string keys;
    int signal;  // sent once the screen is up, with stdin held open
    std::string expected;
    int exitCode;
  };
  const Case cases[] = {
      {"keys then Esc", std::string("a\r\x03\x1b", 4), 0, "key 97\nkey 13\nkey 3\nkey 27\n", 0},
      {"keys then end of input", "xy", 0, "key 120\nkey 121\n^C\n", 255},
      {"end of input alone", "", 0, "^C\n", 255},
      {"SIGINT", "", SIGINT, "^C\n", 255},
      {"SIGTERM", "", SIGTERM, "^C\n", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch{kHostDemo};
    Outcome run;
    if (c.signal) {
      run = RunWithPipe(launch, c.keys, "Esc ends", [&](pid_t pid) { kill(pid, c.signal); });
    } else {
      run = RunWithPipe(launch, c.keys);
    }
    std::string header = "hostdemo: mode set; Esc ends\n";
    ASSERT_EQ(run.output.substr(0, header.size()), header) << run.output;
    std::string rest = run.output.substr(header.size());
    // Pointer reports come first (the driver centres the pointer).
    while (rest.rfind("pointer ", 0) == 0) rest.erase(0, rest.find('\n') + 1);
    EXPECT_EQ(rest, c.expected);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// Without a display a person can see, the mode cannot be set: SDL's drivers
// that show nothing count only when SDL_VIDEODRIVER names them.
TEST(HostEndToEnd, NoDisplayMeansTheVesaModeIsNotSupported) {
  REQUIRE_PROGRAM(kHostDemo);
  REQUIRE_PROGRAM(kQuillmar);
  struct Case {
    const char* name;
    std::string program, directory;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string keys, before;
    int exitCode;
  } cases[] = {
      {"x11 asked for", kHostDemo, "/", {{"SDL_VIDEODRIVER", "x11"}}, "", "", 7},
      {"no driver asked for", kHostDemo, "/", {}, "", "", 7},
      {"the reader, after the sound prompt",
       kQuillmar,
       kIssue,
       {{"SDL_AUDIODRIVER", "dummy"}},
       "0",
       "Select Sound Card",
       7},
      // SDL's offscreen driver (EGL and Mesa, loaded at run time) keeps
      // allocations of its own past exit: leak checks are the simulated PC's.
      {"offscreen asked for",
       kHostDemo,
       "/",
       {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
       "",
       "",
       255},
  };
  const std::string message = "640x480x256 VESA MODE not supported\a\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch{c.program, c.directory, c.environment, true};
    Outcome run = RunWithPipe(launch, c.keys);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    size_t at = run.output.find(message);
    if (c.exitCode != 7) {
      EXPECT_EQ(at, std::string::npos) << run.output;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(at + message.size(), run.output.size()) << run.output;
    if (!c.before.empty()) {
      EXPECT_LT(run.output.find(c.before), at) << run.output;
    }
  }
}

// On a terminal: raw key reads (no echo, Ctrl-C is a key, escape sequences
// are extended keys, UTF-8 becomes code page 437), and the terminal's
// settings are back after every way out.
class HostTerminal : public ::testing::Test {
 protected:
  void Start(const Launch& launch = Launch{kHostDemo}, const std::string& awaited = "Esc ends") {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0), dup2(slave_, 1), dup2(slave_, 2);
      close(master_);
      close(slave_);
      SetUpChildEnvironment(launch);
      Exec(launch);
    }
    ASSERT_TRUE(ReadUntil(master_, output_, awaited, 20000)) << output_;
    struct termios during;
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  Outcome Wait() {
    Outcome run;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      ReadUntil(master_, output_, "\x01never", 50);
    ReadUntil(master_, output_, "\x01never", 50);
    if (ended == 0) {  // still running: it does not count as an end
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ADD_FAILURE() << "still running after 20 s";
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.output = output_;
    struct termios after;
    EXPECT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    return run;
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = 0;
  struct termios before_;
  std::string output_;
};

TEST_F(HostTerminal, RawKeysAndEscapeSequences) {
  REQUIRE_PROGRAM(kHostDemo);
  Start();
  // Up moves the pointer a row, as in the window (the test screen has a
  // mouse handler installed); F1 (two spellings), Delete, Ctrl-C and é are
  // keys; Backspace as DEL clicks the right button.
  Type("\x1b[A");
  ASSERT_TRUE(ReadUntil(master_, output_, "pointer ", 5000)) << output_;
  Type("\x1bOP\x1b[11~\x1b[3~\x03\xc3\xa9");
  ASSERT_TRUE(ReadUntil(master_, output_, "key 130", 5000)) << output_;
  Type("\x7f");
  ASSERT_TRUE(ReadUntil(master_, output_, "buttons 2", 5000)) << output_;
  kill(pid_, SIGTERM);
  Outcome run = Wait();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.output.find("key 0 59\r\nkey 0 59\r\nkey 0 83\r\nkey 3\r\nkey 130\r\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("key 0 72"), std::string::npos) << run.output;
  // Raw mode means no echo of what was typed.
  EXPECT_EQ(run.output.find("[A"), std::string::npos);
}

// A sequence's parameter longer than any key's is no key, however long:
// 2^32 + 11 would wrap to 11 (F1) in 32 bits, the others past any width
// (and under UBSan an overflow ends the run).
TEST_F(HostTerminal, ParametersPastAnyKeyAreNoKeys) {
  REQUIRE_PROGRAM(kHostDemo);
  Start();
  Type("\x1b[4294967307~\x1b[2147483648~\x1b[99999999999999999999~x");
  ASSERT_TRUE(ReadUntil(master_, output_, "key 120", 5000)) << output_;
  Type("\x1b[11~");  // F1 still comes after them
  ASSERT_TRUE(ReadUntil(master_, output_, "key 0 59", 5000)) << output_;
  kill(pid_, SIGTERM);
  Outcome run = Wait();
  EXPECT_EQ(run.exitCode, 255) << run.output;
  size_t x = run.output.find("key 120");
  EXPECT_EQ(run.output.rfind("key ", x - 1), std::string::npos) << run.output;
}

// The reader from a terminal (a screen reader's user, say) with keys typed
// there: they act as in the window. Up three rows from Poems and Enter open
// Coding, Page Down turns to its second page, End goes to the last page of
// the article opened with Enter, Esc goes back twice and quits.
TEST_F(HostTerminal, TheReadersKeysActAsInTheWindow) {
  REQUIRE_PROGRAM(kQuillmar);
  if (!Exists(kIssue + "/quillmar.dt0")) GTEST_SKIP() << "no sample issue at " << kIssue;
  Launch launch{kQuillmar, kIssue};
  launch.arguments = {"--text-mirror", "--exit-at-end"};
  Start(launch, "Select Sound Card");
  // Each step's output is looked for in what comes after the step's keys.
  auto step = [&](const std::string& keys, const std::string& awaited) {
    Type(keys);
    std::string seen;
    bool found = ReadUntil(master_, seen, awaited, 5000);
    output_ += seen;
    return found ? seen : std::string();
  };
  ASSERT_NE(step("0", "> Poems"), "") << output_;
  ASSERT_NE(step("\x1b[A\x1b[A\x1b[A\r", "Coding - page 1 of 2"), "") << output_;
  ASSERT_NE(step("\x1b[6~", "Coding - page 2 of 2"), "") << output_;
  std::string article = step("\x1b[5~\x1b[B\x1b[B\x1b[B\r", " - page 1 of ");
  ASSERT_NE(article, "") << output_;
  ReadUntil(master_, article, "\r\n", 1000);  // the rest of the heading line
  output_ += article.substr(article.find(" - page 1 of ") + 13);
  size_t at = article.find(" - page 1 of ") + 13;
  std::string pages = article.substr(at, article.find('\r', at) - at);
  ASSERT_NE(step("\x1b[F", " - page " + pages + " of " + pages), "") << output_;
  ASSERT_NE(step("\x1b", "Coding - page 1 of 2"), "") << output_;
  ASSERT_NE(step("\x1b", "Main Menu\r\n"), "") << output_;
  Type("\x1b");
  Outcome run = Wait();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("See you in Issue #2"), std::string::npos) << run.output;
}

TEST_F(HostTerminal, RestoredAfterAFatalSignal) {
  REQUIRE_PROGRAM(kHostDemo);
  Start();
  kill(pid_, SIGQUIT);
  Outcome run = Wait();
  EXPECT_EQ(run.signal, SIGQUIT);
}

TEST_F(HostTerminal, RestoredAfterABreak) {
  REQUIRE_PROGRAM(kHostDemo);
  Start();
  kill(pid_, SIGTERM);
  Outcome run = Wait();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.output.find("^C\r\n"), std::string::npos) << run.output;
}

// The window's pixels are the DAC's colours of video memory, exactly as the
// shared model renders them (6-bit components widened to 8, top bits of a
// DAC byte ignored).
TEST(HostPresent, ArgbConversionMatchesTheScreenModel) {
  pc::ResetDevices();
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<uint8_t>(seed >> 16); };
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = next();
  for (int i = 0; i < 768; i++) pc::machine.dac[i] = next();  // some above 63
  std::vector<uint8_t> rgb(pc::kScreenBytes * 3);
  pc::RenderScreenRgb(rgb.data());
  uint32_t palette[256];
  host::BuildPaletteArgb(pc::machine.dac, palette);
  const int pitch = 640 * 4 + 64;  // a padded texture row
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * 480);
  host::ConvertScreenArgb(pc::machine.vram, palette, pixels.data(), pitch);
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) {
    uint32_t p;
    std::memcpy(&p, &pixels[(i / 640) * pitch + (i % 640) * 4], 4);
    uint8_t expected[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    uint8_t got[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    ASSERT_EQ(std::memcmp(expected, got, 3), 0) << "pixel " << i;
    ASSERT_EQ(p >> 24, 0xFFu);
  }
  EXPECT_EQ(host::DacComponentTo8(63), 255u);
  EXPECT_EQ(host::DacComponentTo8(0), 0u);
}

// Drawing again only the rows a frame changes keeps the window equal to the
// whole screen drawn anew, through changes of the indices and of the palette
// alike: a palette entry changes every row that shows it, and nothing else.
TEST(HostPresent, RowsDrawnAgainKeepTheWindowEqualToTheWholeScreen) {
  // A background of entries 0 to 99; entry 130 only in rows 100 to 115 (a
  // menu's line), 131 only in row 300; entry 250 nowhere.
  pc::ResetDevices();
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = static_cast<uint8_t>(next() % 100);
  for (int x = 200; x < 400; x += 3)
    for (int y = 100; y < 116; y++) pc::machine.vram[y * 640 + x] = 130;
  pc::machine.vram[300 * 640 + 17] = 131;
  for (int i = 0; i < 768; i++) pc::machine.dac[i] = static_cast<uint8_t>(next() % 64);
  auto shown = std::make_unique<host::ShownGraphics>();
  std::vector<uint32_t> window(pc::kScreenBytes), whole(pc::kScreenBytes);
  // Draws the runs a frame asks for; answers the rows drawn.
  auto present = [&](bool full, bool& paletteChanged) {
    host::RowRun runs[host::kMaxRuns];
    int n = shown->Take(pc::machine.vram, pc::machine.dac, full, runs, paletteChanged);
    uint32_t palette[256];
    host::BuildPaletteArgb(shown->dac, palette);
    int rows = 0;
    for (int i = 0; i < n; i++)
      for (int y = runs[i].first; y < runs[i].first + runs[i].count; y++, rows++)
        host::ConvertRow(shown->vram + y * 640, palette, &window[y * 640], 1);
    return rows;
  };
  bool paletteChanged = false;
  present(true, paletteChanged);
  struct Change {
    const char* what;
    std::function<void()> change;
    int leastRows, mostRows;  // drawn again
    bool paletteChanged;
  };
  auto setEntry = [](int entry, uint8_t r, uint8_t g, uint8_t b) {
    pc::machine.dac[3 * entry] = r;
    pc::machine.dac[3 * entry + 1] = g;
    pc::machine.dac[3 * entry + 2] = b;
  };
  const Change steps[] = {
      {"nothing", [] {}, 0, 0, false},
      {"a pixel in row 10 and one in row 470",
       [] {
         pc::machine.vram[10 * 640 + 3] = 150;
         pc::machine.vram[470 * 640 + 639] = 151;
       },
       2, 2, false},
      {"the highlight's entry, shown in rows 100 to 115", [&] { setEntry(130, 63, 63, 0); }, 16, 16, true},
      {"an entry no pixel shows", [&] { setEntry(250, 1, 2, 3); }, 0, 0, true},
      {"an entry and a pixel at once",
       [&] {
         setEntry(131, 5, 5, 5);
         pc::machine.vram[200 * 640] = 152;
       },
       2, 2, true},
      {"a fade's step: every entry",
       [] {
         for (uint8_t& c : pc::machine.dac) c = c > 0 ? c - 1 : 0;
       },
       480, 480, true},
      {"a page: rows 96 to 383",
       [&] {
         for (int y = 96; y < 384; y += 2) pc::machine.vram[y * 640 + next() % 640] = 153;
       },
       287, 287, false},
  };
  for (const Change& step : steps) {
    step.change();
    int rows = present(false, paletteChanged);
    EXPECT_GE(rows, step.leastRows) << step.what;
    EXPECT_LE(rows, step.mostRows) << step.what;
    EXPECT_EQ(paletteChanged, step.paletteChanged) << step.what;
    uint32_t palette[256];
    host::BuildPaletteArgb(pc::machine.dac, palette);
    host::ConvertScreenArgb(pc::machine.vram, palette, whole.data(), 640 * 4);
    EXPECT_TRUE(window == whole) << step.what << ": the window differs from the screen";
  }
}

// A window position to the driver's: the first and last columns and the bars
// beside the picture reach the ends of the range, at every size and scale.
TEST(HostPointerMap, WindowPositionsToDriverPositions) {
  constexpr int32_t kFar = host::kFarBeyond;
  struct Case {
    int width, height, x, y;
    int32_t driverX, driverY;
  } cases[] = {
      // 640 x 480 at scale 1: columns 0 and 639 are the range's ends.
      {640, 480, 0, 100, -kFar, 100},
      {640, 480, 1, 100, 4, 100},
      {640, 480, 638, 0, 2552, 0},
      {640, 480, 639, 479, kFar, 479},
      // 1280 x 960 at scale 2: two window pixels a screen pixel.
      {1280, 960, 1, 10, -kFar, 5},
      {1280, 960, 2, 10, 4, 5},
      {1280, 960, 1277, 959, 2552, 479},
      {1280, 960, 1278, 959, kFar, 479},
      // 1000 x 700: scale 1 between bars of 180 and 110 pixels.
      {1000, 700, 179, 300, -kFar, 190},
      {1000, 700, 181, 300, 4, 190},
      {1000, 700, 818, 300, 2552, 190},
      {1000, 700, 819, 300, kFar, 190},
      {1000, 700, 990, 300, kFar, 190},
      {1000, 700, 500, 109, 1280, -kFar},
      {1000, 700, 500, 110, 1280, 0},
      {1000, 700, 500, 589, 1280, 479},
      {1000, 700, 500, 590, 1280, kFar},
      // 1920 x 1080, fullscreen: scale 2 between bars of 320 and 60 pixels.
      {1920, 1080, 319, 60, -kFar, 0},
      {1920, 1080, 322, 61, 4, 0},
      {1920, 1080, 1597, 1019, 2552, 479},
      {1920, 1080, 1598, 1020, kFar, kFar},
  };
  for (const Case& c : cases) {
    host::DriverPosition p = host::WindowToDriver(c.x, c.y, host::LetterboxFor(c.width, c.height));
    EXPECT_EQ(p.x, c.driverX) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.driverY) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
  }
  // And back: the system pointer goes over the middle of the driver's pixel,
  // which maps to that pixel again.
  for (int width : {640, 1000, 1280, 1920}) {
    host::Letterbox box = host::LetterboxFor(width, width * 3 / 4 + 40);
    for (uint16_t px : {4, 5, 320, 635, 638}) {
      int wx = 0, wy = 0;
      host::DriverToWindow(static_cast<uint16_t>(4 * px), 200, box, wx, wy);
      host::DriverPosition p = host::WindowToDriver(wx, wy, box);
      EXPECT_EQ(p.x, 4 * px) << width << " " << px;
      EXPECT_EQ(p.y, 200) << width << " " << px;
    }
  }
}

TEST(HostConsoleText, CodePage437ToTheTerminal) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {{0xC9, 0xCD, 0xBB}, "\u2554\u2550\u2557"},  // box drawing
      {{'A', 7, 'B'}, "A\aB"},                     // the bell passes as BEL
      {{8, 9, 10, 13}, "\b\t\n\r"},                // the console's other controls
      {{0x01, 0x7F, 0xFF}, "\u263A\u2302\u00A0"},  // glyphs of the other low bytes, the house, NBSP
      {{0x82, 0xE1}, "\u00E9\u00DF"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::Cp437ToUtf8(c.bytes.data(), c.bytes.size()), c.utf8);
}

}  // namespace
