// Files that never end or never open in the place of the issue's files, and
// a reader started with its standard input closed: each is refused or read
// at once, and nothing waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "sim_run.h"

namespace fs = std::filesystem;
using simrun::Folder;
using simrun::Result;
using simrun::RunSim;

namespace {

std::string Row(int row) { return std::to_string(16 * row + 8); }
const char kNoSound[] = "key 0\nwait 80\n";
const char kSb16[] = "key 5\nkey x\nkey x\nkey x\nwait 120\n";
const std::string kPoems = "point 300 " + Row(15) + "\nwait 2\nclick left\nwait 5\nclick right\nwait 5\n";
const std::string kIntroduction = "point 300 " + Row(9) + "\nwait 2\nclick left\nwait 10\n";
const char kQuit[] = "click right\nwait 300\n";

std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  size_t end = text.rfind('\n');
  return end == std::string::npos ? text : text.substr(end + 1);
}

void Fifo(const fs::path& p) {
  fs::remove(p);
  ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
}
void DevZero(const fs::path& p) {
  fs::remove(p);
  fs::create_symlink("/dev/zero", p);
}

}  // namespace

TEST(HostileFiles, NeverEndingOrNeverOpeningFilesAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string script;
    const char* options;
    int code;
    const char* last;
  } cases[] = {
      {"index linked to /dev/zero", [](const fs::path& d) { DevZero(d / "quillmar.dt0"); }, kNoSound, "", 5,
       "Runtime error 5 at open quillmar.dt0."},
      {"index a FIFO", [](const fs::path& d) { Fifo(d / "quillmar.dt0"); }, kNoSound, "", 5,
       "Runtime error 5 at open quillmar.dt0."},
      {"index a folder",
       [](const fs::path& d) {
         fs::remove(d / "quillmar.dt0");
         fs::create_directory(d / "quillmar.dt0");
       },
       kNoSound, "", 5, "Runtime error 5 at open quillmar.dt0."},
      {"picture a FIFO", [](const fs::path& d) { Fifo(d / "quillmar.dt1"); }, kNoSound, "", 5,
       "Runtime error 5 at open quillmar.dt1."},
      {"article lines linked to /dev/zero", [](const fs::path& d) { DevZero(d / "quillmar.dt2"); },
       std::string(kNoSound) + kIntroduction, "", 5, "Runtime error 5 at open quillmar.dt2."},
      {"song 2 a FIFO", [](const fs::path& d) { Fifo(d / "quillmar.dt4"); }, kSb16, "", 5,
       "Runtime error 5 at open quillmar.dt4."},
      {"driver file a FIFO", [](const fs::path& d) { Fifo(d / "SB16.DAT"); }, kSb16, "", 0, "MSE disk read failure"},
      {"driver file linked to /dev/zero", [](const fs::path& d) { DevZero(d / "SB16.DAT"); }, kSb16, "", 0,
       "MSE disk read failure"},
      // A FIFO under the menu's name is replaced by the menu, never opened.
      {"menu file a FIFO", [](const fs::path& d) { Fifo(d / "~menu~.tmp"); }, std::string(kNoSound) + kPoems + kQuit,
       "", 0, "See you in Issue #2"},
      // The first file opened must not take descriptor 0.
      {"standard input closed", [](const fs::path&) {}, std::string(kNoSound) + kPoems + kQuit, "<&-", 0,
       "See you in Issue #2"},
      {"all standard descriptors closed", [](const fs::path&) {}, std::string(kNoSound) + kPoems + kQuit, "<&- >&-", 0,
       ""},
      // An index of blanks (sparse: no disk taken) reads to its end.
      {"index of 256 MB of blanks",
       [](const fs::path& d) {
         fs::remove(d / "quillmar.dt0");
         std::ofstream(d / "quillmar.dt0").close();
         fs::resize_file(d / "quillmar.dt0", 256u << 20);
       },
       std::string(kNoSound) + kQuit, "", 0, "See you in Issue #2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    fs::path issue = dir.path / "issue";
    simrun::BuildFixtureIssue(issue, [](int) { return 3; });
    c.spoil(issue);
    Result r = RunSim(issue, c.script, c.options);
    EXPECT_EQ(r.exitCode, c.code) << r.errors;
    if (std::string(c.options).find(">&-") != std::string::npos) continue;  // nothing to see on a closed output
    EXPECT_EQ(LastLine(r.output), c.last) << r.output;
  }
}
