// Where the section menu's file really lives: written under a fresh work
// name and renamed into place, nothing planted beside it touched, nothing
// left after a failure; on the host a file of the run alone, so that readers
// side by side do not meet, and the files of a killed reader removed by the
// next one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "program/content/article_index.h"
#include "program/content/file_io.h"
#include "backends/common/run_files.h"
#include "pc/dos.h"
#include "program/reader/section_menu.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::EndCodeOf;
using testing_support::FillIndex;
using testing_support::FreshMachine;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

std::vector<std::string> Names(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The menu file's bytes through the program's own name.
std::vector<unsigned char> MenuThroughTheProgram() {
  FileVar f{};
  FileOpenRead(f, MakeString("~menu~.tmp"));
  std::vector<unsigned char> bytes(80 * 27);
  uint32_t got = 0;
  DosRead(f.handle, bytes.data(), static_cast<uint32_t>(bytes.size()), got);
  FileClose(f);
  bytes.resize(got);
  return bytes;
}

// The shutdown's deletion of the menu file.
void DeleteMenuAsAtShutdown() {
  CountedString menu = MakeString("~menu~.tmp");
  if (FileCanOpen(menu)) FileDelete(menu);
}

class MenuFile : public testing::Test {
 protected:
  void SetUp() override {
    FreshMachine();
    FillIndex();
  }
  void TearDown() override { pc::UseRunFolder(""); }
  ScratchDir dir_;
};

}  // namespace

TEST_F(MenuFile, ThingsPlantedAtOtherNamesAreLeftAlone) {
  // What an earlier version's work name or a user's backups may hold.
  ASSERT_EQ(symlink("nowhere", "~menu~.$$$"), 0);
  fs::create_directory("~menu~.tmp.old");
  WriteFile("~menu~.tmp.bak", {'b', 'a', 'k'});
  WriteFile("~menu~.tmp.1", {'1'});
  WriteFile("~menu~.tmp.x.y", {'x'});
  BuildSectionMenu(5, 4, MakeString("Poems"));
  BuildSectionMenu(2, 23, MakeString("Coding"));
  EXPECT_EQ(fs::file_size("~menu~.tmp"), 2160u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"~menu~.$$$", "~menu~.tmp", "~menu~.tmp.1", "~menu~.tmp.bak",
                                               "~menu~.tmp.old", "~menu~.tmp.x.y"}));
  EXPECT_TRUE(fs::is_symlink("~menu~.$$$"));
  EXPECT_EQ(ReadFile("~menu~.tmp.bak"), (std::vector<unsigned char>{'b', 'a', 'k'}));
}

TEST_F(MenuFile, NoWorkFileIsLeftAfterAFailedWriteOrRename) {
  struct Case {
    const char* what;
    std::function<void()> spoil, mend;
    int code;
  } cases[] = {
      // A disk that fills up: the file may not grow past 100 bytes.
      {"write",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = {100, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         struct rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &limit);
         signal(SIGXFSZ, SIG_DFL);
       },
       101},
      // A folder under the menu's name: the rename over it fails.
      {"rename", [] { fs::create_directories("~menu~.tmp/inside"); }, [] {}, 5},
  };
  for (const Case& c : cases) {
    ScratchDir inner;
    c.spoil();
    int code = EndCodeOf([] { BuildSectionMenu(2, 23, MakeString("Coding")); });
    c.mend();
    EXPECT_EQ(code, c.code) << c.what;
    std::vector<std::string> left = Names();
    EXPECT_EQ(left, (c.code == 5 ? std::vector<std::string>{"~menu~.tmp"} : std::vector<std::string>{})) << c.what;
  }
}

TEST_F(MenuFile, EachRunHasItsOwnFileBesideTheIssue) {
  // Reader A shows Poems; reader B, another process in the same folder,
  // builds Coding and quits (deleting its menu file); A's menu is still
  // Poems and still there.
  pc::UseRunFolder(".");
  BuildSectionMenu(5, 4, MakeString("Poems"));
  pid_t b = fork();
  if (b == 0) {
    pc::UseRunFolder(".");
    BuildSectionMenu(2, 23, MakeString("Coding"));
    bool own = MenuThroughTheProgram().size() == 2160;
    DeleteMenuAsAtShutdown();
    _exit(own ? 0 : 1);
  }
  int status = 0;
  waitpid(b, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(MenuThroughTheProgram().size(), 640u);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("~menu~.tmp." + std::to_string(getpid()) + ".", 0), 0u) << names[0];
  DeleteMenuAsAtShutdown();
  EXPECT_TRUE(Names().empty());
}

TEST_F(MenuFile, TheFilesOfAKilledReaderGoAtTheNextStart) {
  pc::UseRunFolder(".");
  BuildSectionMenu(5, 4, MakeString("Poems"));  // this run's own: it stays
  std::string mine = Names()[0];
  // A reader killed while writing its menu: its menu file and its work file.
  pid_t killed = fork();
  if (killed == 0) {
    pc::UseRunFolder(".");
    BuildSectionMenu(5, 4, MakeString("Poems"));
    uint16_t handle = 0;
    DosCreate("~menu~.tmp", handle);
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string dead = "~menu~.tmp." + std::to_string(killed) + ".";
  ASSERT_EQ(Names().size(), 3u);
  // Names like theirs that are not theirs, or not files: left alone.
  WriteFile("~menu~.tmp." + std::to_string(killed), {'1'});
  WriteFile("~menu~.tmp." + std::to_string(killed) + ".$", {'2'});
  ASSERT_EQ(symlink("elsewhere", (dead + "link").c_str()), 0);
  fs::create_directory(dead + "dir");
  const size_t before = Names().size();

  EXPECT_EQ(pc::RemoveDeadRunFiles("."), 2);
  std::vector<std::string> after = Names();
  EXPECT_EQ(after.size(), before - 2);
  EXPECT_NE(std::find(after.begin(), after.end(), mine), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), dead + "link"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), dead + "dir"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), dead + "$"), after.end());
}

TEST_F(MenuFile, TheRunFolderIsTheIssuesWhenWritableElseAPrivateOne) {
  const std::string base = dir_.path();
  fs::create_directories(base + "/issue");
  fs::create_directories(base + "/run");
  fs::create_directories(base + "/cache");
  // A folder that cannot be written: when the tests run as root no mode
  // refuses, so a folder that is not there stands for it.
  std::string readOnly = base + "/issue";
  if (geteuid() == 0)
    readOnly = base + "/gone";
  else
    chmod(readOnly.c_str(), 0555);

  const std::string own = base + "/tmp/quillmar-" + std::to_string(geteuid());
  struct Case {
    const char* what;
    std::string folder, runtime, cache, temporary;
    std::function<void()> plant;
    std::string expected;  // ending in "-": a fresh folder of that name and six more characters
  } cases[] = {
      {"writable issue folder", base + "/run", base + "/run", base + "/cache", base + "/tmp", [] {}, base + "/run"},
      {"runtime folder", readOnly, base + "/run", base + "/cache", base + "/tmp", [] {}, base + "/run/quillmar"},
      {"a relative runtime folder is not used", readOnly, "run", base + "/cache", base + "/tmp", [] {},
       base + "/cache/quillmar"},
      {"a link planted for the runtime folder", readOnly, base + "/run", base + "/cache", base + "/tmp",
       [base] { fs::create_directory_symlink(base + "/issue", base + "/run/quillmar"); }, base + "/cache/quillmar"},
      {"the temporary folder", readOnly, "", "relative", base + "/tmp", [] {}, own},
      {"the temporary folder's name taken by a link", readOnly, "", "relative", base + "/tmp",
       [base, own] { fs::create_directory_symlink(base + "/issue", own); }, own + "-"},
      {"nothing usable", readOnly, "", "relative", base + "/gone", [] {}, ""},
  };
  const char* home = std::getenv("HOME");
  std::string savedHome = home ? home : "";
  for (const Case& c : cases) {
    fs::remove_all(base + "/run/quillmar");
    fs::remove_all(base + "/cache/quillmar");
    fs::remove_all(base + "/tmp");
    fs::create_directories(base + "/tmp");
    c.plant();
    setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", c.cache.c_str(), 1);
    setenv("TMPDIR", c.temporary.c_str(), 1);
    setenv("HOME", "relative-home", 1);
    std::vector<std::string> tried;
    std::string chosen = pc::ChooseRunFolder(c.folder, &tried);
    if (c.expected.ends_with("-")) {
      EXPECT_EQ(chosen.substr(0, c.expected.size()), c.expected) << c.what;
      EXPECT_EQ(chosen.size(), c.expected.size() + 6) << c.what;
      pc::UseRunFolder(chosen);
      pc::RemoveRunFiles();  // a folder of the run alone goes with it
      EXPECT_FALSE(fs::exists(chosen)) << c.what;
    } else {
      EXPECT_EQ(chosen, c.expected) << c.what;
    }
    EXPECT_EQ(tried.empty() ? "" : tried.back().substr(0, chosen.size()), chosen) << c.what;
    if (c.expected.empty()) {
      EXPECT_EQ(tried.size(), 3u) << c.what;  // the folder, the temporary ones
    }
    if (!c.expected.empty() && c.expected != c.folder && !c.expected.ends_with("-")) {
      struct stat st;
      ASSERT_EQ(lstat(c.expected.c_str(), &st), 0) << c.what;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    }
  }
  unsetenv("TMPDIR");
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", savedHome.c_str(), 1);
  chmod((base + "/issue").c_str(), 0755);
}
