// qmpack publish and the names of an issue's editions, with small stand-ins
// for the readers it packs (the real ones are packed and run by
// tests/publish/publish_test.sh): what OUT holds and nothing beside it, the
// sums sha256sum accepts, the archives' layout and modes, the README filled
// in with the issue, an edition left out when its reader is not at hand;
// qmpack site's page and manifest named after the issue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sim_run.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::RunQmpack;

namespace {

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Stand-ins for the three readers' folders, as their builds lay them out.
struct Readers {
  fs::path windows, linux, web;
  explicit Readers(const fs::path& root) : windows(root / "win"), linux(root / "linux"), web(root / "web") {
    Put(windows / "quillmar.exe", "MZ the reader");
    Put(windows / "README.txt", "@TITLE@\n@RULE@\nQuillmar @VERSION@\nCredits:\n@CREDITS@\n");
    Put(windows / "licenses/SDL2.txt", "SDL2's notices\n");
    Put(linux / "quillmar", "#!/bin/sh\n");
    fs::permissions(linux / "quillmar", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    Put(linux / "lib/libSDL2-2.0.so.0", "a library");
    Put(linux / "README.txt", "@TITLE@\n");
    const std::string source = std::string(QM_SOURCE_DIR) + "/backends/web/";
    fs::create_directories(web);
    for (const char* file : {"index.html", "quillmar.webmanifest", "quillmar-sw.js"})
      fs::copy_file(source + file, web / file);
    Put(web / "quillmar.js", "var Module;loadPackage({\"files\":[],\"remote_package_size\":0})");
  }
  std::string Options() const {
    return " --windows " + Quote(windows) + " --linux " + Quote(linux) + " --web " + Quote(web);
  }
};

std::string Issue2() { return std::string(QM_SOURCE_DIR) + "/tests/issue2"; }

// Names of the entries in a folder, sorted, with a slash after a folder's.
std::string Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

std::string Shell(const std::string& command) {
  int code = 0;
  std::string out = testing_support::CommandOutput(command + " 2>&1", code);
  return out + "exit " + std::to_string(code);
}

}  // namespace

TEST(Publish, EveryEditionIntoOutAloneWithSumsThatCheck) {
  testing_support::ScratchDir dir;
  Readers readers(fs::path(dir.path()) / "readers");
  fs::create_directory("place");
  fs::path out = fs::path(dir.path()) / "place/out";
  testing_support::ToolRun run = RunQmpack("publish " + Issue2() + " " + Quote(out) + readers.Options());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Listing(out),
            "RELEASE.txt\nSHA256SUMS\nlighthouse-review-2-html/\nlighthouse-review-2-linux-x86_64.tar.gz\n"
            "lighthouse-review-2-text.zip\nlighthouse-review-2-web.zip\nlighthouse-review-2-web/\n"
            "lighthouse-review-2-windows-x64.zip\n");
  EXPECT_EQ(Listing("place"), "out/\n") << "nothing beside OUT";
  EXPECT_EQ(Shell("cd " + Quote(out) + " && sha256sum --quiet -c SHA256SUMS"), "exit 0");
  std::string sums = simrun::Slurp(out / "SHA256SUMS");
  for (const char* file : {"lighthouse-review-2-web/index.html", "lighthouse-review-2-html/index.html", "RELEASE.txt",
                           "lighthouse-review-2-windows-x64.zip"})
    EXPECT_NE(sums.find(std::string("  ") + file + "\n"), std::string::npos) << file;

  // The Linux reader keeps its mode; the issue is beside it.
  std::string tar = Shell("tar -tvzf " + Quote(out / "lighthouse-review-2-linux-x86_64.tar.gz"));
  EXPECT_NE(tar.find("-rwxr-xr-x root/root        10 2026-01-01 00:00 lighthouse-review-2-linux-x86_64/quillmar\n"),
            std::string::npos)
      << tar;
  for (const char* file : {"/lib/libSDL2-2.0.so.0", "/issue/quillmar.dt0", "/issue/quillmar.dt6", "/issue/SB16.DAT",
                           "/issue/edition.toml", "/README.txt"})
    EXPECT_NE(tar.find("lighthouse-review-2-linux-x86_64" + std::string(file) + "\n"), std::string::npos) << file;
  EXPECT_EQ(Shell("tar -xzOf " + Quote(out / "lighthouse-review-2-linux-x86_64.tar.gz") +
                  " lighthouse-review-2-linux-x86_64/README.txt"),
            "Lighthouse Review #2, version 2 (1995-03)\nexit 0");

  // The Windows zip: whole, its README filled in with the issue and given
  // Windows' line ends, the issue in issue\ beside quillmar.exe.
  std::string zip = Quote(out / "lighthouse-review-2-windows-x64.zip");
  EXPECT_EQ(Shell("python3 -m zipfile -t " + zip + " >/dev/null"), "exit 0");
  EXPECT_EQ(Shell("unzip -p " + zip + " lighthouse-review-2-windows-x64/README.txt"),
            "Lighthouse Review #2, version 2 (1995-03)\r\n=========================================\r\n"
            "Quillmar " QM_PROJECT_VERSION
            "\r\nCredits:\r\nLighthouse Review #2 was kept by the Keeper.\r\n\r\n"
            "Thanks for reading.\r\nIssue 3 when the fog lifts.\r\nexit 0");
  EXPECT_EQ(Shell("unzip -Z1 " + zip + " | grep -c '^lighthouse-review-2-windows-x64/issue/quillmar.dt[0-6]$'"),
            "7\nexit 0");

  // The web zip holds the web folder as it is.
  EXPECT_EQ(Shell("mkdir unzipped && cd unzipped && unzip -q " + Quote(out / "lighthouse-review-2-web.zip") +
                  " && diff -r lighthouse-review-2-web " + Quote(out / "lighthouse-review-2-web")),
            "exit 0");
  std::string release = simrun::Slurp(out / "RELEASE.txt");
  EXPECT_NE(release.find("Lighthouse Review #2, version 2 (1995-03)\nThe second issue of Lighthouse Review"),
            std::string::npos)
      << release;
}

TEST(Publish, AnEditionWithoutItsReaderIsLeftOutWithHowToMakeIt) {
  testing_support::ScratchDir dir;
  fs::create_directory("nothing");
  std::string none = " --windows nothing --linux nothing --web nothing";
  // Asked for by name, a missing reader fails the run; in a full run it is
  // left out and the rest is made.
  testing_support::ToolRun only = RunQmpack("publish " + Issue2() + " only --only windows,linux" + none);
  EXPECT_EQ(only.exitCode, 1) << only.output;
  EXPECT_NE(only.output.find("left out lighthouse-review-2-windows-x64.zip: no Windows reader was at hand (looked in "
                             "nothing; make windows builds one"),
            std::string::npos)
      << only.output;
  EXPECT_NE(only.output.find("left out lighthouse-review-2-linux-x86_64.tar.gz"), std::string::npos) << only.output;
  EXPECT_EQ(Listing("only"), "RELEASE.txt\nSHA256SUMS\n");

  testing_support::ToolRun all = RunQmpack("publish " + Issue2() + " all" + none);
  EXPECT_EQ(all.exitCode, 0) << all.output;
  EXPECT_EQ(Listing("all"), "RELEASE.txt\nSHA256SUMS\nlighthouse-review-2-html/\nlighthouse-review-2-text.zip\n");
  EXPECT_NE(simrun::Slurp("all/RELEASE.txt").find("lighthouse-review-2-web/: no web build of the reader was at hand"),
            std::string::npos);

  testing_support::ToolRun wrong = RunQmpack("publish " + Issue2() + " wrong --only html,mac");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.output.find("--only: no edition \"mac\""), std::string::npos) << wrong.output;
}

// The page's title and heading, and the manifest's names, come from the
// issue: issue 2's and issue 3's own, or issue 1's for the sample issue.
TEST(Site, ThePageAndTheManifestAreNamedAfterTheIssue) {
  testing_support::ScratchDir dir;
  Readers readers(fs::path(dir.path()) / "readers");
  ASSERT_EQ(RunQmpack("build " + Issue2() + " issue2").exitCode, 0);
  ASSERT_EQ(RunQmpack("build " + std::string(QM_SOURCE_DIR) + "/tests/issue3 issue3").exitCode, 0);
  struct Case {
    std::string issue, title, heading, name, shortName, description;
  } cases[] = {
      {"issue2", "Lighthouse Review #2, version 2 (1995-03)", "Lighthouse Review #2",
       "Lighthouse Review #2, version 2 (1995-03)", "Lighthouse Review",
       "The second issue of Lighthouse Review: harbour notes, tide tables and foghorn songs."},
      {"issue3", "The Estuary Post #3, version 3", "The Estuary Post #3", "The Estuary Post #3, version 3",
       "The Estuary Post",
       "The third issue of The Estuary Post: the editor\u2019s note, tides, the ferry, a recipe and letters."},
      {std::string(QM_BINARY_DIR) + "/issue", "Quillmar Issue #1", "Quillmar Issue #1", "Quillmar Issue #1",
       "Quillmar Issue #1", "Quillmar Issue #1, a disk magazine read in its own reader."},
  };
  for (const Case& c : cases) {
    fs::remove_all("site");
    testing_support::ToolRun run = RunQmpack("site " + Quote(c.issue) + " site --web " + Quote(readers.web));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string page = simrun::Slurp("site/index.html"), manifest = simrun::Slurp("site/quillmar.webmanifest");
    EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << c.issue;
    EXPECT_NE(page.find("<h1>" + c.heading + "</h1>"), std::string::npos) << c.issue;
    EXPECT_NE(manifest.find("\"name\": \"" + c.name + "\","), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"short_name\": \"" + c.shortName + "\","), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"description\": \"" + c.description + "\","), std::string::npos) << manifest;
  }
}

// The [issue] names are strings of a sensible length; each fault is one
// error with its place.
TEST(Publish, AnIssuesNamesAreCheckedWhereTheyStand) {
  testing_support::ScratchDir dir;
  struct Case {
    std::string line, replacement, error;
  } cases[] = {
      {"version = \"2\"", "version = 2", "manifest.toml:8:11: [issue] version is a text in quotes (version = \"...\")"},
      {"name = \"Lighthouse Review\"", "name = \"\"",
       "manifest.toml:6:8: [issue] name holds 0 bytes; it takes 1 to 80"},
      {"date = \"1995-03\"", "date = \"1995\\u000103\"", "manifest.toml:9:8: [issue] date holds a control character"},
  };
  for (const Case& c : cases) {
    fs::remove_all("src");
    fs::copy(Issue2(), "src", fs::copy_options::recursive);
    std::string manifest = simrun::Slurp("src/manifest.toml");
    size_t at = manifest.find(c.line + "\n");
    ASSERT_NE(at, std::string::npos) << c.line;
    manifest.replace(at, c.line.size(), c.replacement);
    Put("src/manifest.toml", manifest);
    testing_support::ToolRun run = RunQmpack("build src out");
    EXPECT_EQ(run.exitCode, 1) << c.line;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
  }
}
