// quillmar --watch SRC: an edit of the sources shows in the running reader
// within two seconds (here the main menu's title, through the text mirror),
// and a build error leaves the last good issue up and is said on stderr.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "sim_run.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) { return simrun::Slurp(path); }

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = Slurp(file);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  fixture::WriteText(file, text);
}

// Seconds until file holds text (or -1 after limit seconds).
double SecondsUntil(const fs::path& file, const std::string& text, double limit) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Slurp(file).find(text) != std::string::npos) return seconds;
    if (seconds > limit) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TEST(Watch, AnEditShowsWithinTwoSecondsAndABuildErrorKeepsTheLastGoodIssue) {
  simrun::Folder dir;
  fs::path src = dir.path / "src", out = dir.path / "mirror.txt", err = dir.path / "errors.txt";
  ASSERT_EQ(std::system((std::string(QM_BINARY_DIR) + "/qmpack new '" + src.string() + "' >/dev/null").c_str()), 0);

  int input[2];
  ASSERT_EQ(pipe(input), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string reader = std::string(QM_BINARY_DIR) + "/quillmar";
  std::string srcArgument = src.string();
  const char* argv[] = {reader.c_str(), "--watch", srcArgument.c_str(), "--text-mirror", nullptr};
  std::vector<std::string> environment;
  for (char** e = environ; *e; e++)
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
      environment.push_back(*e);
  environment.push_back("SDL_VIDEODRIVER=dummy");
  environment.push_back("XDG_RUNTIME_DIR=" + dir.path.string());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, reader.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  ASSERT_EQ(write(input[1], "0", 1), 1);  // no sound

  EXPECT_GE(SecondsUntil(out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(err);
  Replace(src / "manifest.toml", "My Magazine #{2}1", "My Magazine #{2}2");
  double seconds = SecondsUntil(out, "My Magazine #2 - Main Menu\n", 10);
  EXPECT_GE(seconds, 0) << Slurp(err);
  EXPECT_LT(seconds, 2.0);

  // A fault: said on stderr with its place; the reader goes on with the
  // last good issue, and the next good save shows.
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome\"", "title = \"Welcome {9}\"");
  EXPECT_GE(SecondsUntil(err, "01-welcome.txt:2:18: unknown markup", 10), 0) << Slurp(err);
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome {9}\"", "title = \"Welcome\"");
  Replace(src / "manifest.toml", "My Magazine #{2}2", "My Magazine #{2}3");
  EXPECT_GE(SecondsUntil(out, "My Magazine #3 - Main Menu\n", 10), 0) << Slurp(err);

  // The end of input is a Ctrl-Break without a window to type into; the
  // private folder goes with the reader.
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  for (const auto& entry : fs::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename().string().rfind("quillmar-watch-", 0), std::string::npos) << entry.path();
}
