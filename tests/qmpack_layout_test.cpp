// qmpack for an editor: the layout's keys built into quillmar.dt6 and
// extracted back byte for byte, any number of articles, every error of a
// build in one run, the notes (long titles, tabs, a byte-order mark,
// articles nobody reaches), and check on a source folder.
#include <gtest/gtest.h>

#include <fstream>

#include "issue_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunQmpack;
using testing_support::ToolRun;

namespace {

// Gives each test a temporary folder of its own, with src_ for an issue's sources and out_ for
// what qmpack builds from them. Manifest and Edit work on the manifest in src_, whether a fixture,
// qmpack new or qmpack extract put it there.
class QmpackLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the six X's, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/qmpack-layout-XXXXXX";
    root_ = mkdtemp(pattern);
    // src_ and out_ are just paths at this point. Neither folder exists until a test or qmpack
    // makes it, which lets a test check that a failed build left no out_.
    src_ = root_ / "src";
    out_ = root_ / "out";
  }
  // This runs after a failed ASSERT too, so further folders belong under root_, where they are
  // removed with it.
  void TearDown() override { fs::remove_all(root_); }
  // Reads the file afresh on each call, so a string taken before an Edit does not show the change.
  // A manifest that can't be opened gives an empty string.
  std::string Manifest() const {
    std::ifstream in(src_ / "manifest.toml");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Replaces the first match and nothing after it. The text must be there: find would otherwise
  // return npos, and replace throws out_of_range on that.
  void Edit(const std::string& from, const std::string& to) const {
    std::string m = Manifest();
    m.replace(m.find(from), from.size(), to);
    fixture::WriteText(src_ / "manifest.toml", m);
  }
  fs::path root_, src_, out_;
};

const fs::path kIssue2 = fs::path(QM_SOURCE_DIR) / "tests/issue2";

// A directory iterator gives its entries in no set order, so the names are sorted to let two
// folders be compared as lists.
std::vector<std::string> DataFiles(const fs::path& issue) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(issue)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The path is build, extract, build again, then a comparison of the two built folders. Extracting
// into src_ is what lets Manifest() read the extracted text.
TEST_F(QmpackLayoutTest, TheSecondIssueRoundTripsWithItsLayout) {
  ToolRun build = RunQmpack("build " + kIssue2.string() + " " + out_.string());
  ASSERT_EQ(build.exitCode, 0) << build.output;
  EXPECT_NE(build.output.find(": 70 articles, "), std::string::npos) << build.output;
  ASSERT_EQ(RunQmpack("extract " + out_.string() + " " + src_.string()).exitCode, 0);
  std::string manifest = Manifest();
  EXPECT_NE(manifest.find("title = \"{3}Lighthouse Review #{2}2{3} - Main Menu\""), std::string::npos) << manifest;
  // Article 67 stands before 2 and 3, so this also shows that a section keeps the order it was
  // given and is not sorted by number.
  EXPECT_NE(manifest.find("[[menu]]\nlabel = \"Harbour Lights\"\narticles = [67, 2, 3]\n"), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("name = \"Tide Tables, High and Low\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("  \"Issue 3 when the fog lifts.\""), std::string::npos) << manifest;
  ToolRun rebuild = RunQmpack("build " + src_.string() + " " + (root_ / "again").string());
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.output;
  std::vector<std::string> names = DataFiles(out_);
  // The lists of names have to match before the bytes are compared. The loop below walks the first
  // folder's names, and this is where a file found in just one of the two shows up.
  ASSERT_EQ(names, DataFiles(root_ / "again"));
  // Without this line the comparison could pass with the layout file absent from both folders.
  EXPECT_NE(std::find(names.begin(), names.end(), "quillmar.dt6"), names.end());
  for (const std::string& name : names)
    EXPECT_EQ(ReadFile((out_ / name).string()), ReadFile((root_ / "again" / name).string())) << name;
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("articles: 70\nlayout: the issue's own (quillmar.dt6), 7 menu lines\n"),
            std::string::npos)
      << check.output;
}

TEST_F(QmpackLayoutTest, AnIssueWithoutALayoutGetsNoFileAndTheBuiltInOneAsAComment) {
  // These sources hold 66 articles and no [[menu]], so the build falls back on the built-in
  // layout.
  fixture::WriteIssueSources(src_);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  EXPECT_FALSE(fs::exists(out_ / "quillmar.dt6"));
  ASSERT_EQ(RunQmpack("extract " + out_.string() + " " + (root_ / "x").string()).exitCode, 0);
  std::ifstream in(root_ / "x/manifest.toml");
  std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The layout comes out commented, so a reader of the manifest can see it while the issue still
  // has none of its own.
  EXPECT_NE(manifest.find("# title = \"{3}Quillmar Issue #{2}1{3} - Main Menu\"\n"), std::string::npos) << manifest;
  EXPECT_NE(
      manifest.find("# [[menu]]\n# label = \"Remember\"\n# articles = [16, 17, 19, 64]\n# name = \"Remember!\"\n"),
      std::string::npos)
      << manifest;
  // Uncommented, the built-in layout gives a layout file that reads as the
  // built-in one: the same menu, by the same rules.
  std::string own;
  std::istringstream lines(manifest);
  // Set while the loop is inside the commented layout, from the "# title = " line up to the first
  // [[article]]. Comments outside that stretch keep their marks.
  bool layout = false;
  for (std::string line; std::getline(lines, line);) {
    // The strip comes before the flag is set, so the "# title = " line itself stays a comment and
    // the lines after it lose their "# ". For example, "# [[menu]]" becomes "[[menu]]".
    if (layout && line.rfind("# ", 0) == 0) line = line.substr(2);
    // A bare "#" has no space after it and slips past the strip above, so it is emptied here.
    if (layout && line == "#") line.clear();
    if (line.rfind("# title = ", 0) == 0) layout = true;
    if (line.rfind("[[article]]", 0) == 0) layout = false;
    own += line + "\n";
  }
  fixture::WriteText(root_ / "x/manifest.toml", own);
  ToolRun build = RunQmpack("build " + (root_ / "x").string() + " " + (root_ / "y").string());
  ASSERT_EQ(build.exitCode, 0) << build.output << own;
  EXPECT_TRUE(fs::exists(root_ / "y/quillmar.dt6"));
  ToolRun check = RunQmpack("check " + (root_ / "y").string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // A menu that left out one of the 66 articles would bring up this note.
  EXPECT_EQ(check.output.find("nobody can reach"), std::string::npos) << check.output;
}

TEST_F(QmpackLayoutTest, TitlesAndAuthorsKeepTheirBytesThroughExtractAndBuild) {
  fixture::WriteIssueSources(src_);
  // {x09} writes a byte by its hex value, {{ stands for a plain brace and {1} is a markup code.
  // The author below ends in a space, which must not be trimmed.
  Edit("title = \"Article number 3\"", "title = \"Tab{x09}and {{brace} and {1}bold\"");
  Edit("author = \"Writer 4\"", "author = \"Bell{x08} \"");
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  // Kept from the first build, to be held against the index built from the extracted sources.
  // Equal bytes show that nothing was lost, and the manifest checks at the end show that the
  // spelling came back as well.
  std::vector<unsigned char> index = ReadFile((out_ / "quillmar.dt0").string());
  ASSERT_EQ(RunQmpack("extract " + out_.string() + " " + (root_ / "x").string()).exitCode, 0);
  ASSERT_EQ(RunQmpack("build " + (root_ / "x").string() + " " + (root_ / "y").string()).exitCode, 0);
  EXPECT_EQ(ReadFile((root_ / "y/quillmar.dt0").string()), index);
  std::ifstream in(root_ / "x/manifest.toml");
  std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(manifest.find("title = \"Tab{x09}and {{brace} and {1}bold\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("author = \"Bell{x08} \""), std::string::npos) << manifest;
}

// The three edits make five errors: the long line, the unknown markup, the character outside the
// code page, the unknown key and the author that is then missing. The quotes with a nearest text
// give a warning, which is not counted.
TEST_F(QmpackLayoutTest, EveryErrorOfABuildInOneRunWithItsPlace) {
  fixture::WriteIssueSources(src_);
  fixture::WriteText(src_ / "articles/03.txt", "ok\n" + std::string(81, 'w') + "\n");
  // Columns count characters, not bytes. In the second line the snowman is the 7th character and
  // the opening quote the 9th, though the snowman takes three bytes in UTF-8.
  fixture::WriteText(src_ / "articles/05.txt", "a {9} code\nand a \u2603 \u201cquoted\u201d\n");
  // One misspelt key gives two errors, at different lines: the key itself at 44, and the article
  // that now lacks its author at 41, where its table starts.
  Edit("author = \"Writer 7\"", "auther = \"Writer 7\"");
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  EXPECT_EQ(build.exitCode, 1);
  for (const std::string& message : std::vector<std::string>{
           "03.txt:2: the line holds 81 bytes, a record holds 80", "05.txt:1:3: unknown markup",
           "05.txt:2:7: character \u2603 (U+2603) is not in code page 437",
           "warning: " + (src_ / "articles/05.txt").string() +
               ":2:9: 2 characters written as code page 437's nearest text "
               "(\u201c as \", \u201d as \")",
           "manifest.toml:44: unknown key \"auther\" in [[article]]",
           "manifest.toml:41: an article needs title, author and file", "qmpack: 5 errors, nothing built"})
    EXPECT_NE(build.output.find(message), std::string::npos) << message << "\n" << build.output;
  // One error is enough to keep the output folder from being made.
  EXPECT_FALSE(fs::exists(out_));
  // check on the source folder names the same, with the same places.
  ToolRun check = RunQmpack("check " + src_.string());
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("problem: " + (src_ / "articles/05.txt").string() + ":1:3: unknown markup"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("5 problem(s)"), std::string::npos) << check.output;
}

// These cases go through the command line, where the place is part of the message. In the second
// case "article = 68" is the manifest's third line and 68 starts at its column 11, hence 3:11.
TEST_F(QmpackLayoutTest, TheLayoutsFaultsAreNamedWithTheirPlaces) {
  struct Case {
    const char* what;
    std::string keys;
    const char* message;
  } cases[] = {
      {"no menu for 67 articles", "[closing]\nlines = [\"Bye.\"]\n", "an issue of 67 articles needs its own [[menu]]"},
      {"an article that is not there", "[[menu]]\nlabel = \"One\"\narticle = 68\n",
       "manifest.toml:3:11: no article 68 (the articles are 1 to 67)"},
      {"both keys", "[[menu]]\nlabel = \"One\"\narticle = 1\narticles = [2]\n",
       "manifest.toml:1:1: a menu line opens one article (article = N) or a section (articles = [...]), not both"},
      {"24 in a section",
       "[[menu]]\nlabel = \"Many\"\narticles = [" +
           [] {
             std::string s;
             // The last number closes the array in place of a comma, so the list runs from "1, 2"
             // to "24]".
             for (int n = 1; n <= 24; n++) s += std::to_string(n) + (n < 24 ? ", " : "]\n");
             return s;
           }(),
       "a section holds 1 to 23 articles, not 24"},
      {"a wide label", "[[menu]]\nlabel = \"" + std::string(48, 'L') + "\"\narticle = 1\n",
       "the label takes 48 cells, a menu line has room for 47"},
      {"eleven lines",
       [] {
         std::string s;
         for (int i = 0; i < 11; i++) s += "[[menu]]\nlabel = \"L\"\narticle = 1\n";
         return s;
       }(),
       "the main menu has 11 lines, it holds 1 to 10 above Quit"},
      {"a long closing line",
       "[[menu]]\nlabel = \"One\"\narticle = 1\n[closing]\nlines = [\"" + std::string(81, 'c') + "\"]\n",
       "the closing line holds 81 bytes, the screen has 80 columns"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh sources, so the keys and the 67th article of the case before
    // don't pile up.
    fs::remove_all(src_);
    fixture::WriteIssueSources(src_);
    std::string m = Manifest();
    // A 67th article, and the case's tables before the rest.
    fixture::WriteText(src_ / "articles/67.txt", "{5}The 67th{7}\n");
    // One article more than the fixture's 66. That is what makes the first case need a menu of its
    // own, and it makes 68 the first number past the end.
    m += "\n[[article]]\nnumber = 67\ntitle = \"Sixty-seven\"\nauthor = \"Seven\"\nfile = \"articles/67.txt\"\n";
    // The case's keys must come first, since the expected places count lines from the top of the
    // file.
    fixture::WriteText(src_ / "manifest.toml", c.keys + m);
    ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
    EXPECT_EQ(build.exitCode, 1) << c.what;
    EXPECT_NE(build.output.find(c.message), std::string::npos) << c.what << "\n" << build.output;
  }
}

TEST_F(QmpackLayoutTest, NotesOnLongTitlesTabsAByteOrderMarkAndArticlesNobodyReaches) {
  fixture::WriteIssueSources(src_);
  std::string title(86, 't');
  Edit("title = \"Article number 9\"", "title = \"" + title + "\"");
  Edit("author = \"Writer 9\"", "author = \"" + std::string(30, 'a') + "\"");
  // The three bytes are the UTF-8 byte-order mark. The T after them is not a hex digit, so it ends
  // the last escape; a letter from a to f there would be read as part of it.
  fixture::WriteText(src_ / "articles/10.txt", "\xEF\xBB\xBFTab\tstop {1}x{7}\tand\n");
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  // Notes alone don't fail a build.
  ASSERT_EQ(build.exitCode, 0) << build.output;
  for (const char* message : {"manifest.toml:55: the title has 86 characters, the section menu shows the first 50",
                              "manifest.toml:56: the author has 30 characters, the section menu shows the first 24",
                              "10.txt: a UTF-8 byte-order mark at the start is skipped",
                              "10.txt:1: 2 tabs expanded to spaces (a stop every 8 cells)"})
    EXPECT_NE(build.output.find(message), std::string::npos) << message << "\n" << build.output;
  // A built folder has no manifest to point into, so check names the entry and line in
  // quillmar.dt0 where the build named a line of the manifest.
  ToolRun check = RunQmpack("check " + out_.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("warning: quillmar.dt0 entry 9 (line 33): the title has 86 characters"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("warning: quillmar.dt0 entry 9 (line 34): the author has 30 characters"),
            std::string::npos)
      << check.output;
  ASSERT_EQ(RunQmpack("extract " + out_.string() + " " + (root_ / "x").string()).exitCode, 0);
  std::vector<unsigned char> text = ReadFile((root_ / "x/articles/10.txt").string());
  // The mark is gone and the tabs are spaces. "Tab" ends at cell 3, so five spaces reach 8; "stop
  // " and x then end at 14, so two spaces reach 16. The codes {1} and {7} take no cells.
  EXPECT_EQ(std::string(text.begin(), text.end()), "Tab     stop {1}x{7}  and\n");

  // An article in no menu line or section: the build and check say so.
  Edit("[issue]\n", "[issue]\ntitle = \"Short\"\n");
  // Read again after the Edit, so that the new title is kept when the menu goes in front.
  std::string m = Manifest();
  m = "[[menu]]\nlabel = \"Only\"\narticles = [1, 2]\n\n" + m;
  fixture::WriteText(src_ / "manifest.toml", m);
  build = RunQmpack("build " + src_.string() + " " + (root_ / "y").string());
  ASSERT_EQ(build.exitCode, 0) << build.output;
  // The one section holds articles 1 and 2, so 3 is the first that can't be reached. The check
  // below looks for 66, the last.
  EXPECT_NE(build.output.find("article 3 is in no menu line or section: nobody can reach it"), std::string::npos)
      << build.output;
  check = RunQmpack("check " + (root_ / "y").string());
  EXPECT_NE(check.output.find("warning: quillmar.dt6: article 66 is in no menu line or section"), std::string::npos)
      << check.output;
}

TEST_F(QmpackLayoutTest, ANewIssueBuildsChecksAndReadsAtOnce) {
  ToolRun made = RunQmpack("new " + src_.string());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_NE(Manifest().find("# The main menu's lines, top to bottom"), std::string::npos);
  ToolRun build = RunQmpack("build " + src_.string() + " " + out_.string());
  ASSERT_EQ(build.exitCode, 0) << build.output;
  // The new issue must draw no notes at all, not merely build.
  EXPECT_EQ(build.output.find("warning"), std::string::npos) << build.output;
  EXPECT_NE(build.output.find(": 5 articles, "), std::string::npos) << build.output;
  ToolRun check = RunQmpack("check " + src_.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("warning"), std::string::npos) << check.output;
  // The reader on the simulated PC: the menu, the Features section, Quit.
  int code = -1;
  // The simulator runs inside the built folder and takes its script from standard input. The
  // doubled backslashes leave \n for printf to turn into line ends. code starts at -1, so a run
  // that never sets it can't pass as 0.
  std::string output = testing_support::CommandOutput(
      "cd '" + out_.string() + "' && printf 'key 0\\nwait 80\\npoint 300 160\\nwait 2\\nclick left\\nwait 5\\n" +
          "click right\\nwait 5\\nclick right\\nwait 300\\n' | " + QM_BINARY_DIR +
          "/quillmar-sim --script - --text-mirror",
      code);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("My Magazine #1 - Main Menu\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Features of the Month - page 1 of 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("See you in issue #2!\n"), std::string::npos) << output;
  // A folder that holds something is not written into.
  ToolRun again = RunQmpack("new " + src_.string());
  // src_ still holds the issue made at the start of this test, which is why a second new is
  // refused.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("not empty"), std::string::npos) << again.output;
}

TEST_F(QmpackLayoutTest, AnIssueOfArticleFilesComesBackInItsOwnFormByteForByte) {
  ASSERT_EQ(RunQmpack("new " + src_.string()).exitCode, 0);
  // Here the titles and authors stand at the top of the article files, not in [[article]] tables.
  // The extracted manifest is held to the same form further down.
  EXPECT_EQ(Manifest().find("[[article]]"), std::string::npos);
  ASSERT_EQ(RunQmpack("build " + src_.string() + " " + out_.string()).exitCode, 0);
  fs::path back = root_ / "back", again = root_ / "again";
  ASSERT_EQ(RunQmpack("extract " + out_.string() + " " + back.string()).exitCode, 0);
  std::ifstream in(back / "manifest.toml");
  std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(manifest.find("[[article]]"), std::string::npos) << manifest;
  // In this form a section lists its articles by file name, where a manifest with tables uses
  // numbers.
  EXPECT_NE(manifest.find("articles = [\"02-fonts.txt\", \"03-pages.txt\"]"), std::string::npos) << manifest;
  std::vector<unsigned char> welcome = ReadFile((back / "articles/01-welcome.txt").string());
  // rfind with position 0 matches at the very start or not at all, so nothing may come before the
  // opening +++ line.
  EXPECT_EQ(std::string(welcome.begin(), welcome.end())
                .rfind("+++\ntitle = \"Welcome\"\nauthor = \"The Editor\"\n+++\n{5}WELCOME{7}\n", 0),
            0u);
  ToolRun rebuild = RunQmpack("build " + back.string() + " " + again.string());
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.output;
  for (const std::string& name : DataFiles(out_))
    EXPECT_EQ(ReadFile((out_ / name).string()), ReadFile((again / name).string())) << name;
  // An issue built from tables comes back as tables.
  fixture::WriteIssueSources(root_ / "tables");
  ASSERT_EQ(RunQmpack("build " + (root_ / "tables").string() + " " + (root_ / "t").string()).exitCode, 0);
  ASSERT_EQ(RunQmpack("extract " + (root_ / "t").string() + " " + (root_ / "t-back").string()).exitCode, 0);
  // The tables' articles are named by number, so a 66.txt shows that the extract kept to that
  // form.
  EXPECT_TRUE(fs::exists(root_ / "t-back/articles/66.txt"));
}
