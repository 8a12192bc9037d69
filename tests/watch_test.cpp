// quillmar --watch SRC: an edit of the sources shows in the running reader
// within two seconds (here the main menu's title, through the text mirror),
// and a build error leaves the last good issue up and is said on stderr; a
// first build that fails waits for the fix; saves are seen beside a large
// .git folder, whatever the editor's way of saving; a SIGTERM ends a build
// that runs; the private folders of previews that are gone are removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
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
using namespace std::chrono_literals;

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
    std::this_thread::sleep_for(20ms);
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

void NewIssue(const fs::path& src) {
  ASSERT_EQ(std::system((std::string(QM_BINARY_DIR) + "/qmpack new '" + src.string() + "' >/dev/null").c_str()), 0);
}

// The private folders of previews in folder.
std::vector<std::string> PreviewFolders(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("quillmar-watch-", 0) == 0)
      names.push_back(entry.path().filename().string());
  return names;
}

// The reader as a preview of src with SDL's dummy drivers and
// XDG_RUNTIME_DIR in dir: its keys through a pipe held open, its standard
// output and error in dir/<name>.out and .err.
struct Preview {
  pid_t pid = -1;
  int keys = -1;
  fs::path out, err;
  Preview(const fs::path& dir, const fs::path& src, const std::string& name = "preview",
          const std::string& reader = std::string(QM_BINARY_DIR) + "/quillmar") {
    out = dir / (name + ".out");
    err = dir / (name + ".err");
    int input[2];
    if (pipe(input) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string srcArgument = src.string();
    const char* argv[] = {reader.c_str(), "--watch", srcArgument.c_str(), "--text-mirror", nullptr};
    std::vector<std::string> environment;
    for (char** e = environ; *e; e++)
      if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
        environment.push_back(*e);
    environment.push_back("SDL_VIDEODRIVER=dummy");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("XDG_RUNTIME_DIR=" + dir.string());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, reader.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    keys = input[1];
  }
  ~Preview() {
    if (pid > 0 && Running()) kill(pid, SIGKILL), Wait();
    if (keys >= 0) close(keys);
  }
  void Type(const std::string& text) { ASSERT_EQ(write(keys, text.data(), text.size()), ssize_t(text.size())); }
  bool Running() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
  // The exit status once it has ended.
  int Wait() {
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return status;
  }
  // The end of input is a Ctrl-Break without a window to type into.
  int End() {
    close(keys);
    keys = -1;
    return Wait();
  }
  int status = 0;
};

bool Exited(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

}  // namespace

TEST(Watch, AnEditShowsWithinTwoSecondsAndABuildErrorKeepsTheLastGoodIssue) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  NewIssue(src);
  Preview preview(dir.path, src);
  ASSERT_GT(preview.pid, 0);
  preview.Type("0");  // no sound

  EXPECT_GE(SecondsUntil(preview.out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(preview.err);
  Replace(src / "manifest.toml", "My Magazine #{2}1", "My Magazine #{2}2");
  double seconds = SecondsUntil(preview.out, "My Magazine #2 - Main Menu\n", 10);
  EXPECT_GE(seconds, 0) << Slurp(preview.err);
  EXPECT_LT(seconds, 2.0);

  // A fault: said on stderr with its place; the reader goes on with the
  // last good issue, and the next good save shows.
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome\"", "title = \"Welcome {9}\"");
  EXPECT_GE(SecondsUntil(preview.err, "01-welcome.txt:2:18: unknown markup", 10), 0) << Slurp(preview.err);
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome {9}\"", "title = \"Welcome\"");
  Replace(src / "manifest.toml", "My Magazine #{2}2", "My Magazine #{2}3");
  EXPECT_GE(SecondsUntil(preview.out, "My Magazine #3 - Main Menu\n", 10), 0) << Slurp(preview.err);

  // The private folder goes with the reader.
  EXPECT_TRUE(Exited(preview.End(), 255)) << preview.status;
  EXPECT_EQ(PreviewFolders(dir.path), std::vector<std::string>{});
}

TEST(Watch, AFirstBuildThatFailsWaitsForASaveThatBuilds) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  NewIssue(src);
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome\"", "title = \"Welcome {9}\"");
  Preview preview(dir.path, src);
  ASSERT_GT(preview.pid, 0);
  preview.Type("0");  // for the sound prompt, once there is one
  EXPECT_GE(SecondsUntil(preview.err, "01-welcome.txt:2:18: unknown markup", 10), 0) << Slurp(preview.err);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(preview.Running()) << Slurp(preview.err);
  // Another fault is said as well; the fix of both opens the issue.
  Replace(src / "manifest.toml", "My Magazine #{2}1", "My Magazine #{9}1");
  EXPECT_GE(SecondsUntil(preview.err, "manifest.toml:17:", 10), 0) << Slurp(preview.err);
  EXPECT_TRUE(preview.Running());
  Replace(src / "manifest.toml", "My Magazine #{9}1", "My Magazine #{2}1");
  Replace(src / "articles/01-welcome.txt", "title = \"Welcome {9}\"", "title = \"Welcome\"");
  EXPECT_GE(SecondsUntil(preview.out, "My Magazine #1 - Main Menu\n", 10), 0) << Slurp(preview.err);
  EXPECT_TRUE(Exited(preview.End(), 255)) << preview.status;
  EXPECT_EQ(PreviewFolders(dir.path), std::vector<std::string>{});
}

// The issue's files are watched, not the tree: a git repository's 12,000
// files beside them hide no save, by any editor's way of saving.
TEST(Watch, SavesAreSeenBesideAGitFolderOf12000Files) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  NewIssue(src);
  for (int i = 0; i < 12000; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "%02x/%038x", i % 256, i);
    fs::path file = src / ".git" / "objects" / name;
    if (i < 256) fs::create_directories(file.parent_path());
    std::ofstream(file) << i;
  }
  Preview preview(dir.path, src);
  ASSERT_GT(preview.pid, 0);
  preview.Type("0");
  ASSERT_GE(SecondsUntil(preview.out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(preview.err);

  // The manifest written in place.
  Replace(src / "manifest.toml", "My Magazine #{2}1", "My Magazine #{2}2");
  EXPECT_GE(SecondsUntil(preview.out, "My Magazine #2 - Main Menu\n", 10), 0) << Slurp(preview.err);
  std::this_thread::sleep_for(300ms);
  struct Save {
    const char* what;
    std::function<void()> save;
  };
  auto byRename = [&](const fs::path& file, const std::string& text) {
    fixture::WriteText(fs::path(file.string() + ".new"), text);
    fs::rename(file.string() + ".new", file);
  };
  const Save saves[] = {
      {"an article written anew and renamed over the old",
       [&] { byRename(src / "articles/02-fonts.txt", Slurp(src / "articles/02-fonts.txt") + "One more line.\n"); }},
      {"an article added to articles/",
       [&] {
         fixture::WriteText(src / "articles/06-more.txt",
                            "+++\ntitle = \"More\"\nauthor = \"The Editor\"\n+++\nOne more article.\n");
       }},
      {"the manifest replaced by rename, as vim does with a backup",
       [&] {
         fs::copy_file(src / "manifest.toml", src / "manifest.toml~", fs::copy_options::overwrite_existing);
         std::string text = Slurp(src / "manifest.toml");
         text.replace(text.find("My Magazine #{2}2"), 17, "My Magazine #{2}3");
         byRename(src / "manifest.toml", text);
       }},
      {"the song rewritten", [&] {
         std::string song = Slurp(src / "music/tune.mod");
         song.replace(0, 4, "Edit");  // its title
         fixture::WriteText(src / "music/tune.mod", song);
       }}};
  for (const Save& s : saves) {
    SCOPED_TRACE(s.what);
    size_t before = Count(Slurp(preview.err), "quillmar: rebuilt ");
    s.save();
    auto end = std::chrono::steady_clock::now() + 10s;
    while (Count(Slurp(preview.err), "quillmar: rebuilt ") == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Count(Slurp(preview.err), "quillmar: rebuilt "), before + 1) << Slurp(preview.err);
  }
  EXPECT_NE(Slurp(preview.out).find("My Magazine #3 - Main Menu\n"), std::string::npos);
  EXPECT_EQ(Slurp(preview.err).find("failed"), std::string::npos) << Slurp(preview.err);
  EXPECT_TRUE(Exited(preview.End(), 255)) << preview.status;
}

// A build that takes long (here a qmpack beside the reader that sleeps
// once it is told to) is ended with the reader, which does not wait for it.
TEST(Watch, ASigtermDuringABuildEndsTheBuildAndTheReader) {
  simrun::Folder dir;
  fs::path src = dir.path / "src", bin = dir.path / "bin";
  NewIssue(src);
  fs::create_directories(bin);
  fs::copy_file(std::string(QM_BINARY_DIR) + "/quillmar", bin / "quillmar");
  fixture::WriteText(bin / "qmpack", "#!/bin/sh\nif [ -e '" + (dir.path / "slow").string() + "' ]; then echo $$ > '" +
                                         (dir.path / "qmpack.pid").string() + "'; exec sleep 60; fi\nexec '" +
                                         QM_BINARY_DIR + "/qmpack' \"$@\"\n");
  fs::permissions(bin / "qmpack", fs::perms::owner_all);
  Preview preview(dir.path, src, "preview", (bin / "quillmar").string());
  ASSERT_GT(preview.pid, 0);
  preview.Type("0");
  ASSERT_GE(SecondsUntil(preview.out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(preview.err);
  fixture::WriteText(dir.path / "slow", "");
  Replace(src / "manifest.toml", "My Magazine #{2}1", "My Magazine #{2}2");
  ASSERT_GE(SecondsUntil(dir.path / "qmpack.pid", "\n", 10), 0) << Slurp(preview.err);
  std::string build = Slurp(dir.path / "qmpack.pid");
  build.pop_back();

  kill(preview.pid, SIGTERM);
  auto end = std::chrono::steady_clock::now() + 5s;
  while (preview.Running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(preview.Running()) << "the reader waits for the build";
  if (preview.pid > 0) kill(preview.pid, SIGKILL);
  EXPECT_TRUE(Exited(preview.Wait(), 255)) << preview.status;
  EXPECT_FALSE(fs::exists("/proc/" + build)) << "the build still runs";
  EXPECT_EQ(PreviewFolders(dir.path), std::vector<std::string>{});
}

// A preview killed leaves its private folder; the next preview removes the
// folders of previews whose process is gone, and no other.
TEST(Watch, APreviewRemovesTheFoldersOfPreviewsThatAreGone) {
  simrun::Folder dir;
  fs::path src = dir.path / "src";
  NewIssue(src);
  std::vector<std::string> killed;
  {
    Preview first(dir.path, src, "first");
    ASSERT_GT(first.pid, 0);
    first.Type("0");
    ASSERT_GE(SecondsUntil(first.out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(first.err);
    killed = PreviewFolders(dir.path);
    ASSERT_EQ(killed.size(), 1u);
    kill(first.pid, SIGKILL);
    first.Wait();
  }
  ASSERT_EQ(PreviewFolders(dir.path), killed);
  // One of a process that runs (this test), and one that is no preview's.
  std::string live = "quillmar-watch-" + std::to_string(getpid()) + "-AbC123";
  fs::create_directories(dir.path / live / "issue-0");
  fs::create_directories(dir.path / "quillmar-watch-notes");

  Preview second(dir.path, src, "second");
  ASSERT_GT(second.pid, 0);
  second.Type("0");
  ASSERT_GE(SecondsUntil(second.out, "My Magazine #1 - Main Menu\n", 30), 0) << Slurp(second.err);
  std::vector<std::string> now = PreviewFolders(dir.path);
  EXPECT_EQ(std::count(now.begin(), now.end(), killed[0]), 0) << killed[0];
  EXPECT_EQ(std::count(now.begin(), now.end(), live), 1);
  EXPECT_EQ(std::count(now.begin(), now.end(), "quillmar-watch-notes"), 1);
  EXPECT_EQ(now.size(), 3u);
  EXPECT_TRUE(Exited(second.End(), 255)) << second.status;
  EXPECT_EQ(PreviewFolders(dir.path).size(), 2u);
}
