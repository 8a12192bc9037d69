/*
 * Runs the qmpack program as a user would, through RunQmpack or a shell, and judges it by its exit
 * code, its output and the files it leaves. A test usually writes the fixture's sources, spoils
 * them or the built issue, runs a command and looks for the message expected. Whole issues are
 * compared byte for byte over one shared list of data files. Much of the checking is about what
 * must not happen: no output after a failed build, no writing through links, and no reading
 * without a limit.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "hostile_modules.h"
#include "issue_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunQmpack;
using testing_support::ToolRun;

namespace {

// Each test gets a new folder of its own. Only root_ is created: src_ and out_ are just paths, so
// a test can tell from the absence of out_ that a build wrote nothing.
class QmpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qmpack-test-XXXXXX";
    root_ = mkdtemp(pattern);
    src_ = root_ / "src";
    out_ = root_ / "out";
  }
  // remove_all deletes symbolic links without following them, so the links some tests plant do not
  // lead the cleanup elsewhere.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, src_, out_;
};

// Two issues count as the same when these twelve files are equal. Other files in an issue's folder
// are not compared.
const char* const kDataFiles[] = {"quillmar.dt0", "quillmar.dt1", "quillmar.dt2", "quillmar.dt3",
                                  "quillmar.dt4", "quillmar.dt5", "GUS.DAT",      "SB1X.DAT",
                                  "SB2X.DAT",     "SBPRO.DAT",    "SB16.DAT",     "PAS.DAT"};

}  // namespace

// Follows one issue round the whole circle: build, check, extract, then build again from the
// extracted sources. The data files must come out equal, so extract may lose nothing that build
// puts into them.
TEST_F(QmpackTest, BuildsAnIssueThatChecksAndRoundTripsByteForByte) {
  fixture::WriteIssueSources(src_);
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  ASSERT_EQ(build.exitCode, 0) << build.output;
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("articles: 66"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("song 3:"), std::string::npos) << check.output;

  // The build's one line: 66 articles of 1 to 5 lines (1 + n % 5).
  int lines = 0;
  // The 66 articles make 197 lines: 66 for the ones, 130 for the 13 full rounds of n % 5, and 1
  // for article 66.
  for (int n = 1; n <= 66; n++) lines += 1 + n % 5;
  std::string summary = "qmpack: built " + out_.string() + ": 66 articles, " + std::to_string(lines) + " lines, ";
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the summary.
  EXPECT_EQ(build.output.rfind(summary, 0), 0u) << build.output;
  EXPECT_NE(build.output.find(" colours, lowest contrast "), std::string::npos) << build.output;
  EXPECT_EQ(build.output.find("below 7:1"), std::string::npos) << build.output;

  ToolRun extract = RunQmpack("extract " + out_.string() + " " + (root_ / "sources").string());
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  // Extracting where a file may grow no further fails and says so.
  int code = -1;
  // The limit is set in a shell of its own, so it binds qmpack and not the test. Passing a
  // file-size limit raises SIGXFSZ, which ends a process by default; exit code 1 with the system's
  // reason shows that the failed write was reported instead.
  std::string output =
      testing_support::CommandOutput("ulimit -f 2 && " + std::string(QM_BINARY_DIR) + "/qmpack extract " +
                                         out_.string() + " " + (root_ / "small").string() + " 2>&1",
                                     code);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("cannot write (File too large)"), std::string::npos) << output;
  ToolRun rebuild = RunQmpack("build " + (root_ / "sources").string() + " " + (root_ / "again").string());
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.output;
  for (const char* name : kDataFiles) {
    EXPECT_EQ(ReadFile((out_ / name).string()), ReadFile((root_ / "again" / name).string())) << name;
  }
  // The same sources give the same bytes.
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + (root_ / "twice").string()).exitCode, 0);
  for (const char* name : kDataFiles)
    EXPECT_EQ(ReadFile((out_ / name).string()), ReadFile((root_ / "twice" / name).string())) << name;
}

// Pins the bytes themselves, which a round trip through qmpack's own reader and writer could not:
// a change made to both sides alike would pass there.
TEST_F(QmpackTest, TheIndexEntryIsLaidOutAsTheReaderReadsIt) {
  fixture::WriteIssueSources(src_, [](int) { return 3; });
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  std::vector<unsigned char> index = ReadFile((out_ / "quillmar.dt0").string());
  std::string title = "Title: Article number 1";
  ASSERT_GT(index.size(), title.size() + 3);
  // A length byte comes first, then the text, then CR and LF, which the length leaves out. The
  // title has 23 characters, so its first letter is at 1, stored XOR 0x5C, and CR and LF are at 24
  // and 25.
  EXPECT_EQ(index[0], title.size());
  EXPECT_EQ(index[1], 'T' ^ 0x5C);
  EXPECT_EQ(index[1 + title.size()], 13);
  EXPECT_EQ(index[2 + title.size()], 10);
  // Every article has three lines here, and each line takes a full record of 80 bytes however
  // short its text: 15,840 bytes.
  EXPECT_EQ(ReadFile((out_ / "quillmar.dt2").string()).size(), 66u * 3 * 80);
  EXPECT_EQ(ReadFile((out_ / "quillmar.dt1").string()).size(), 307968u);
}

namespace {

// A PNG of one grey level.
void WriteGreyPng(const fs::path& p, int width, int height, unsigned char grey) {
  // libpng wants this order: the header, the info, the rows, then the end. At 8 bits of grey a
  // pixel is one byte, so one row of width bytes can be written height times.
  FILE* f = std::fopen(p.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(width), grey);
  for (int y = 0; y < height; y++) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Replaces the first `from` in the manifest under d with `to`.
void Edit(const fs::path& d, const std::string& from, const std::string& to) {
  std::ifstream in(d / "manifest.toml");
  std::string m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // If from is not in the manifest, find gives npos and replace throws std::out_of_range. A case
  // whose text no longer matches the fixture therefore fails loudly and does not run on unspoilt
  // sources.
  m.replace(m.find(from), from.size(), to);
  fixture::WriteText(d / "manifest.toml", m);
}

}  // namespace

TEST_F(QmpackTest, BadSourcesAreNamedAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* message;
  } cases[] = {
      {"missing article", [](const fs::path& d) { fs::remove(d / "articles/12.txt"); }, "articles/12.txt"},
      {"wide line",
       [](const fs::path& d) { fixture::WriteText(d / "articles/03.txt", "ok\n" + std::string(81, 'w') + "\n"); },
       "03.txt:2: the line holds 81 bytes, a record holds 80"},
      {"codes count in the width",
       [](const fs::path& d) { fixture::WriteText(d / "articles/03.txt", "{5}" + std::string(80, 'w') + "\n"); },
       "03.txt:1: the line holds 81 bytes with its 1 font code, a record holds 80 (font codes take no cells on screen "
       "but do take bytes)"},
      {"character outside code page 437",
       [](const fs::path& d) { fixture::WriteText(d / "articles/04.txt", "a\na snowman \u2603 here\n"); },
       "04.txt:2:11: character \u2603 (U+2603) is not in code page 437"},
      {"invalid UTF-8", [](const fs::path& d) { fixture::WriteText(d / "articles/05.txt", "bad \xC3\x28 byte\n"); },
       "05.txt:1:5: not UTF-8"},
      {"unknown markup", [](const fs::path& d) { fixture::WriteText(d / "articles/05.txt", "a {9} code\n"); },
       "05.txt:1:3: unknown markup \"{9}\""},
      {"picture size", [](const fs::path& d) { WriteGreyPng(d / "picture.png", 320, 200, 9); },
       "picture.png: the picture is 320x200, not 640x480"},
      {"long title",
       [](const fs::path& d) {
         std::ifstream in(d / "manifest.toml");
         std::string m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The 17 characters replaced include the closing quote, which is put back. The 249
         // letters and the 7 of "Title: " make 256, one more than the limit.
         m.replace(m.find("Article number 9\""), 17, std::string(249, 'L') + "\"");
         fixture::WriteText(d / "manifest.toml", m);
       },
       "longer than 255 bytes with its label \"Title: \""},
      {"65 articles",
       [](const fs::path& d) {
         std::ifstream in(d / "manifest.toml");
         std::string m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // Cuts from the last [[article]] to the end of the manifest, which leaves 65.
         m.erase(m.rfind("\n[[article]]"));
         fixture::WriteText(d / "manifest.toml", m + "\n");
       },
       "lists 65 articles, an issue has exactly 66"},
      {"a path out of the sources",
       [](const fs::path& d) {
         std::ifstream in(d / "manifest.toml");
         std::string m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The 15 characters replaced are the whole path of article 2. The message expected is
         // about the ".." itself, so it does not matter whether the file it leads to exists.
         m.replace(m.find("articles/02.txt"), 15, "../../etc/passwd");
         fixture::WriteText(d / "manifest.toml", m);
       },
       "must not contain \"..\""},
      {"a song that is not a module", [](const fs::path& d) { fixture::WriteText(d / "music/b.mod", "not a module"); },
       "b.mod: not a module"},
      // Article n's keys stand on lines 6n to 6n + 3 of the fixture's manifest.
      {"a misspelt key", [](const fs::path& d) { Edit(d, "author = \"Writer 7\"", "auther = \"Writer 7\""); },
       "manifest.toml:44: unknown key \"auther\" in [[article]] (it may hold number, title, author, file)"},
      {"a misspelt key of the issue", [](const fs::path& d) { Edit(d, "songs = ", "song = "); },
       "manifest.toml:3: unknown key \"song\" in [issue] (it may hold picture, songs, title, wrap, encoding, name, "
       "description, version, date)"},
      {"a number twice", [](const fs::path& d) { Edit(d, "number = 13\n", "number = 12\n"); },
       "manifest.toml:78: article 12 appears twice (lines 72 and 78)"},
  };
  for (const Case& c : cases) {
    // Both folders go before each case, so neither an earlier fault nor an earlier output can
    // decide the result.
    fs::remove_all(src_);
    fs::remove_all(out_);
    fixture::WriteIssueSources(src_);
    c.spoil(src_);
    ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
    EXPECT_NE(build.exitCode, 0) << c.what;
    EXPECT_NE(build.output.find(c.message), std::string::npos) << c.what << ": " << build.output;
    EXPECT_FALSE(fs::exists(out_)) << c.what;
  }
  // Into a folder that exists, a failed build leaves only what was there.
  fs::create_directories(out_);
  // src_ still holds the last case's sources, with a number given twice, so the build below fails
  // again. The one entry counted afterwards must be keep.txt.
  fixture::WriteText(out_ / "keep.txt", "x");
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  EXPECT_NE(build.exitCode, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator{}), 1);

  // A light picture: the build's line remarks on the contrast.
  fs::remove_all(src_);
  fixture::WriteIssueSources(src_);
  // The size is right this time, so the light grey shows only in the contrast. That is a remark
  // and not an error: the build still succeeds.
  WriteGreyPng(src_ / "picture.png", 640, 480, 200);
  ToolRun light = RunQmpack("build " + src_.string() + " " + (root_ / "light").string());
  EXPECT_EQ(light.exitCode, 0) << light.output;
  EXPECT_NE(light.output.find(" colours, lowest contrast 1."), std::string::npos) << light.output;
  EXPECT_NE(light.output.find(":1  (below 7:1)"), std::string::npos) << light.output;
}

namespace {

// A file of size bytes that takes no room on disk (all zero bytes).
void Sparse(const fs::path& p, uintmax_t size) {
  // Removing the old file first means that a new one is made under the name. resize_file needs an
  // existing file, hence the empty one written before it grows.
  fs::remove(p);
  std::ofstream(p).close();
  fs::resize_file(p, size);
}

void WriteBytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
  testing_support::WriteFile(p.string(), bytes);
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Sources that are too large, too deep, of the wrong kind or that lead outside their folder must
// each be refused with the limit or rule they break. Several would make a careless reader hang or
// run out of memory, so the test also shows that qmpack comes back at all.
TEST_F(QmpackTest, HostileSourcesAreRefusedAtTheirLimits) {
  // Lies beside src_ and within root_, so TearDown removes it too. The cases with links use it as
  // a target outside the sources.
  const fs::path outside = root_ / "outside";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string message;
  } cases[] = {
      {"an article of 40,000 empty lines",
       [](const fs::path& d) { fixture::WriteText(d / "articles/05.txt", std::string(40000, '\n')); },
       "05.txt: more than 32,768 lines, the most an article may hold"},
      {"an article of 1 GB in one line", [](const fs::path& d) { Sparse(d / "articles/05.txt", 1u << 30); },
       "05.txt: larger than 4,194,304 bytes, the most an article may hold"},
      {"an article linked to /dev/zero",
       [](const fs::path& d) {
         // /dev/zero never comes to an end, so a reader that waited for the end of the file would
         // go on without limit.
         fs::remove(d / "articles/05.txt");
         fs::create_symlink("/dev/zero", d / "articles/05.txt");
       },
       "leads to /dev/zero, outside the source folder"},
      {"an article that is a FIFO",
       [](const fs::path& d) {
         // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The
         // kind of file has to be found out without such an open.
         fs::remove(d / "articles/05.txt");
         mkfifo((d / "articles/05.txt").c_str(), 0644);
       },
       "05.txt: not a regular file"},
      {"a folder in place of an article",
       [](const fs::path& d) {
         fs::remove(d / "articles/05.txt");
         fs::create_directory(d / "articles/05.txt");
       },
       "articles/05.txt: a folder, not a file"},
      {"an article linked out of the sources",
       [outside](const fs::path& d) {
         fixture::WriteText(outside, "a secret\n");
         fs::remove(d / "articles/03.txt");
         fs::create_symlink(outside, d / "articles/03.txt");
       },
       "outside the source folder"},
      {"the articles' folder linked out of the sources",
       [outside](const fs::path& d) {
         // The articles are real files with ordinary names; only the folder above them is a link.
         // A check of the last part of each path alone would miss this.
         fs::rename(d / "articles", outside);
         fs::create_directory_symlink(outside, d / "articles");
       },
       "outside the source folder"},
      {"a table header of 100,000 dotted keys",
       [](const fs::path& d) {
         // The header has 100,001 parts against a limit of 8.
         std::string header = "[a";
         for (int i = 0; i < 100000; i++) header += ".a";
         fixture::WriteText(d / "manifest.toml", ReadText(d / "manifest.toml") + header + "]\n");
       },
       "a key of more than 8 dotted parts"},
      {"a key of 10,000 bytes",
       [](const fs::path& d) {
         fixture::WriteText(d / "manifest.toml", std::string(10000, 'k') + " = 1\n" + ReadText(d / "manifest.toml"));
       },
       "manifest.toml:1: a key longer than 128 bytes"},
      {"arrays nested 10,000 deep",
       [](const fs::path& d) {
         // The brackets are balanced, so the depth is the only thing wrong with the value.
         fixture::WriteText(d / "manifest.toml", "x = " + std::string(10000, '[') + std::string(10000, ']') + "\n" +
                                                     ReadText(d / "manifest.toml"));
       },
       "nested more than 8 deep"},
      {"a manifest of 300 KB",
       [](const fs::path& d) {
         // The extra bytes are a comment, valid TOML, which leaves the size as the only reason to
         // refuse the manifest.
         fixture::WriteText(d / "manifest.toml", ReadText(d / "manifest.toml") + "#" + std::string(300000, 'c') + "\n");
       },
       "manifest.toml: larger than 262,144 bytes, the most a manifest may hold"},
      {"a picture of 20 MB", [](const fs::path& d) { Sparse(d / "picture.png", 20u << 20); },
       "picture.png: larger than 16,777,216 bytes, the most a picture may hold"},
      {"a song of 5 MB", [](const fs::path& d) { Sparse(d / "music/b.mod", 5u << 20); },
       "b.mod: larger than 4,194,304 bytes, the most a song may hold"},
      {"a song that claims 3 GB of patterns",
       [](const fs::path& d) { WriteBytes(d / "music/b.mod", hostile::Xm(32, 65535, 256)); },
       "b.mod: needs more memory than the player has for a song"},
      {"a song that claims 127 channels",
       [](const fs::path& d) { WriteBytes(d / "music/b.mod", hostile::Xm(127, 4, 64)); },
       "b.mod: claims 127 channels, the player has 1 to 32"},
  };
  for (const Case& c : cases) {
    fs::remove_all(src_);
    fs::remove_all(out_);
    // One case leaves a plain file here and the next moves a folder to the same name. That rename
    // would fail if the file were still there.
    fs::remove_all(outside);
    fixture::WriteIssueSources(src_);
    c.spoil(src_);
    ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
    // The code must be exactly 1, the one for sources refused; a wrong command line gives 2.
    EXPECT_EQ(build.exitCode, 1) << c.what;
    EXPECT_NE(build.output.find(c.message), std::string::npos) << c.what << ": " << build.output;
    EXPECT_FALSE(fs::exists(out_)) << c.what;
  }
  // A link that stays inside the sources is followed.
  fs::remove_all(src_);
  fixture::WriteIssueSources(src_);
  fs::rename(src_ / "articles/03.txt", src_ / "three.txt");
  // A relative link is resolved from the folder it stands in, so ../three.txt seen from articles/
  // is src/three.txt, still inside the sources.
  fs::create_symlink("../three.txt", src_ / "articles/03.txt");
  EXPECT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
}

// Builds over an existing issue twice: once with obstacles planted in the folder, which must
// succeed, and once with a write that fails, which must change nothing.
TEST_F(QmpackTest, BuildWritesNoLinkThroughAndReplacesTheIssueAsAWhole) {
  fixture::WriteIssueSources(src_);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  auto issueBytes = [](const fs::path& dir) {
    std::vector<std::vector<unsigned char>> files;
    for (const char* name : kDataFiles) files.push_back(ReadFile((dir / name).string()));
    return files;
  };
  // Planted in the issue folder: links under the names of temporaries, a
  // folder under a data file's name (a rename over it fails part-way), and
  // a file of the user's.
  fixture::WriteText(root_ / "victim.txt", "keep");
  // A writer that opened a temporary under one of these names would follow the link and overwrite
  // victim.txt, which is read again after the build.
  for (const char* name : kDataFiles) {
    fs::create_symlink(root_ / "victim.txt", out_ / (std::string(name) + ".qmpack-new"));
    fs::create_symlink(root_ / "victim.txt", out_ / (std::string(name) + ".tmp"));
  }
  // A folder with something in it cannot be replaced by renaming a file over it. A build that
  // moved its files in one by one would stop here with the issue half old and half new.
  fs::remove(out_ / "quillmar.dt3");
  fs::create_directories(out_ / "quillmar.dt3" / "inside");
  fixture::WriteText(out_ / "notes.txt", "mine");

  // The text has to differ from the first build, or an issue left unreplaced would look the same
  // as a new one.
  fixture::WriteText(src_ / "articles/02.txt", "A second edition\n");
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  ASSERT_EQ(build.exitCode, 0) << build.output;
  EXPECT_EQ(ReadText(root_ / "victim.txt"), "keep");
  // The same sources built into a new folder show what out_ must now hold, with no mixture of the
  // two editions.
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + (root_ / "fresh").string()).exitCode, 0);
  EXPECT_EQ(issueBytes(out_), issueBytes(root_ / "fresh"));
  EXPECT_EQ(ReadText(out_ / "notes.txt"), "mine");
  EXPECT_TRUE(fs::is_regular_file(out_ / "quillmar.dt3"));

  // A build whose writing fails part-way (the picture cannot grow past the
  // file-size limit) leaves the issue as it was, and nothing beside it.
  fixture::WriteText(src_ / "articles/02.txt", "A third edition\n");
  int code = -1;
  std::string output =
      testing_support::CommandOutput("ulimit -f 100 && " + std::string(QM_BINARY_DIR) + "/qmpack build " +
                                         src_.string() + " " + out_.string() + " 2>&1",
                                     code);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("cannot write"), std::string::npos) << output;
  // fresh is the second edition, so equality here means that nothing of the third reached out_.
  EXPECT_EQ(issueBytes(out_), issueBytes(root_ / "fresh"));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  // The whole of root_ is listed, so a working folder left beside the issue by the failed build
  // would show up as an extra name.
  EXPECT_EQ(beside, (std::vector<std::string>{"fresh", "out", "src", "victim.txt"}));
}

// The index with every entry's first and end lines replaced.
std::vector<unsigned char> WithLines(const std::vector<unsigned char>& index, long first, long end) {
  std::vector<unsigned char> out;
  size_t at = 0;
  while (at < index.size()) {
    // An entry starts with two texts, each a length byte, the characters, and CR and LF: length +
    // 3 bytes in all. A title of 23 characters takes 26. Both are copied unchanged. The index must
    // be well formed, as the steps rely on its length bytes.
    for (int part = 0; part < 2; part++) {
      size_t length = index[at];
      out.insert(out.end(), index.begin() + static_cast<long>(at), index.begin() + static_cast<long>(at + length + 3));
      at += length + 3;
    }
    // Two decimal numbers follow, each ended by CR and LF. The new value is written, then the old
    // one is passed over up to and including its LF (10), so old and new may differ in their
    // number of digits.
    for (long value : {first, end}) {
      std::string text = std::to_string(value) + "\r\n";
      out.insert(out.end(), text.begin(), text.end());
      while (index[at] != 10) at++;
      at++;
    }
  }
  return out;
}

// export and extract share this test because both must replace what stands in the way of their own
// names and keep the user's other files.
TEST_F(QmpackTest, ExportAndExtractWriteOnlyInsideTheirFolder) {
  fixture::WriteIssueSources(src_);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  // Planted in the output folders: links to folders elsewhere under the
  // names of the output's folders, a hard link under the name of its index,
  // a file and a link of the user's.
  fs::create_directories(root_ / "elsewhere");
  fixture::WriteText(root_ / "victim.txt", "keep");
  for (const char* command : {"export", "extract"}) {
    SCOPED_TRACE(command);
    fs::path site = root_ / command;
    fs::create_directories(site);
    fs::create_directory_symlink(root_ / "elsewhere", site / "articles");
    fs::create_directory_symlink(root_ / "elsewhere", site / "music");
    // A hard link is the same file under a second name, and nothing about the path gives it away.
    // Opening index.html to overwrite it would change victim.txt; only putting a new file under
    // the name leaves the victim alone.
    ASSERT_EQ(link((root_ / "victim.txt").c_str(), (site / "index.html").c_str()), 0);
    ASSERT_EQ(link((root_ / "victim.txt").c_str(), (site / "manifest.toml").c_str()), 0);
    fixture::WriteText(site / "notes.txt", "mine");
    ToolRun run = RunQmpack(std::string(command) + " " + out_.string() + " " + site.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    EXPECT_EQ(ReadText(root_ / "victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(site / "articles"));
    // extract writes the articles as .txt and export as .html, so either one will do for the
    // command in hand.
    EXPECT_TRUE(fs::is_regular_file(site / "articles" / "01.txt") || fs::is_regular_file(site / "articles/01.html"));
    EXPECT_EQ(ReadText(site / "notes.txt"), "mine");
    // Again over its own output: a note left in its articles folder stays.
    fixture::WriteText(site / "articles" / "note.txt", "also mine");
    // The second run finds real folders from the first, not links, and must keep what the user
    // added inside them.
    run = RunQmpack(std::string(command) + " " + out_.string() + " " + site.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadText(site / "articles" / "note.txt"), "also mine");
  }
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(root_)) beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"elsewhere", "export", "extract", "out", "src", "victim.txt"}));

  // Entries that share records would repeat them in every page: refused by
  // export and extract, a problem for check.
  std::vector<unsigned char> index = ReadFile((out_ / "quillmar.dt0").string());
  // Every entry now claims records 0 to 10. The issue has 197, so the range itself exists and the
  // sharing is the only fault.
  testing_support::WriteFile((out_ / "quillmar.dt0").string(), WithLines(index, 0, 10));
  for (const char* command : {"export", "extract"}) {
    ToolRun run = RunQmpack(std::string(command) + " " + out_.string() + " " + (root_ / "overlap").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("quillmar.dt0 entry 2: lines 0 to 10 overlap entry 1's (0 to 10)"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(root_ / "overlap"));
  }
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 1);
  // export and extract name entry 2, the first to overlap, while check goes on through the index
  // and reports entry 66 as well.
  EXPECT_NE(check.output.find("entry 66: lines 0 to 10 overlap entry 1's"), std::string::npos) << check.output;
}

// The four damaged files are given to a single run, and all four messages are expected, so a fault
// in one file must not keep check from looking at the others.
TEST_F(QmpackTest, CheckReadsNoMoreThanAnIssueHolds) {
  fixture::WriteIssueSources(src_);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  // The limit in the message, 2,621,440 bytes, is 32,768 records of 80 bytes. The file made here
  // is 2 GB.
  Sparse(out_ / "quillmar.dt2", 2ull << 30);
  fs::remove(out_ / "quillmar.dt0");
  // With no writer at the other end, a plain open for reading would block and the test would hang.
  mkfifo((out_ / "quillmar.dt0").c_str(), 0644);
  WriteBytes(out_ / "quillmar.dt4", hostile::Xm(32, 65535, 256));
  Sparse(out_ / "SB16.DAT", 1u << 20);
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 1);
  for (const char* expected :
       {"quillmar.dt2: larger than 2,621,440 bytes, the most an issue's article lines",
        "quillmar.dt0: not a regular file", "quillmar.dt4: needs more memory than the player has",
        "SB16.DAT: larger than 4,096 bytes"})
    EXPECT_NE(check.output.find(expected), std::string::npos) << expected << "\n" << check.output;
}

TEST_F(QmpackTest, CheckReportsDamagedDataFiles) {
  fixture::WriteIssueSources(src_);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  std::vector<unsigned char> lines = ReadFile((out_ / "quillmar.dt2").string());
  // Of the 15,760 bytes 15,679 remain: 195 whole records and 79 bytes over. Articles 1 to 65 use
  // exactly 195 records, so only entry 66, with its two lines, points past the end.
  lines.resize(lines.size() - 81);  // cuts the last article short and leaves a part record
  testing_support::WriteFile((out_ / "quillmar.dt2").string(), lines);
  std::vector<unsigned char> picture = ReadFile((out_ / "quillmar.dt1").string());
  picture.pop_back();
  testing_support::WriteFile((out_ / "quillmar.dt1").string(), picture);
  // A file that is gone altogether is reported in the same run as the damaged ones.
  fs::remove(out_ / "SB16.DAT");
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 1);
  for (const char* expected : {"quillmar.dt2: ", "not a whole number of 80-byte records",
                               "quillmar.dt0 entry 66: lines", "quillmar.dt1: 307967 bytes", "SB16.DAT: missing"})
    EXPECT_NE(check.output.find(expected), std::string::npos) << expected << "\n" << check.output;
}

// Asking for help is a success and gives 0. No command, or one that does not exist, is a fault of
// usage and gives 2, which scripts can tell from the 1 of a failed build or check.
TEST_F(QmpackTest, EveryCommandHasHelp) {
  for (const char* command : {"build", "extract", "check"}) {
    ToolRun help = RunQmpack(std::string(command) + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find(std::string("usage: qmpack ") + command), std::string::npos);
  }
  EXPECT_EQ(RunQmpack("").exitCode, 2);
  EXPECT_EQ(RunQmpack("frobnicate").exitCode, 2);
}
