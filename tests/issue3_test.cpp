// The third issue (tests/issue3), written as freely as a web page: no
// [[article]] tables but articles/*.txt with front matter (one asking for
// its number), menus naming files, wrap = true, typographic characters.
// Built by qmpack and read end to end on the simulated PC, exported, and
// extracted back in its own form.
#include <gtest/gtest.h>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kIssue3 = fs::path(QM_SOURCE_DIR) / "tests/issue3";

std::string Qmpack(const std::string& arguments, int& code) {
  return testing_support::CommandOutput(std::string(QM_BINARY_DIR) + "/qmpack " + arguments + " 2>&1", code);
}

// Opens the main menu's line at row, then each of its items (rows from 9),
// turning every page of each, and goes back to the main menu.
std::string Visit(int row, int items, int pages) {
  std::string script = "point 300 " + std::to_string(16 * row) + "\nwait 2\nclick left\nwait 5\n";
  for (int item = 0; item < items; item++) {
    script += "point 300 " + std::to_string(16 * (9 + item)) + "\nwait 2\nclick left\nwait 5\n";
    for (int page = 1; page < pages; page++) script += "point 639 300\nwait 3\n";
    script += "click right\nwait 5\n";
  }
  for (int page = 1; page < pages && items == 0; page++) script += "point 639 300\nwait 3\n";
  return script + "click right\nwait 5\n";
}

}  // namespace

TEST(ThirdIssue, WrittenFreelyReadsEndToEnd) {
  simrun::Folder dir;
  fs::path issue = dir.path / "issue";
  int code = -1;
  std::string build = Qmpack("build '" + kIssue3.string() + "' '" + issue.string() + "'", code);
  ASSERT_EQ(code, 0) << build;
  EXPECT_NE(build.find(": 7 articles, "), std::string::npos) << build;
  EXPECT_NE(build.find("05-letters.txt:2:17: 9 characters written as code page 437's nearest text"), std::string::npos)
      << build;

  simrun::Result r =
      simrun::RunSim(issue,
                     "key 0\nwait 80\n" + Visit(9, 0, 1) + Visit(10, 3, 2) + Visit(11, 2, 1) + Visit(12, 0, 1) +
                         Visit(13, 0, 1) + "point 300 240\nwait 2\nclick left\nwait 300\n",
                     "--text-mirror");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* shown : {
           // The editor's note, on the main menu, its paragraph wrapped to 80 columns.
           "From the Editor - page 1 of 1\nFROM THE EDITOR\nby The Editor\n\n"
           "Welcome to the third issue of The Estuary Post. It is the first we wrote the way\n"
           "one writes a page for the web: a paragraph is a paragraph, however its lines\n",
           // The same article in the News, whose heading is the section's name.
           "News from the Estuary - From the Editor - page 1 of 1\n",
           " High Water, Low Water                                 The Harbour Master\n",
           "  \u2502 Wednesday \u2502 07:41      \u2502 13:59      \u2502\n",
           "News from the Estuary - The Last Ferry of the Season - page 2 of 2\n",
           "diesel. Every year the one who asked nods, and asks again the next autumn.\n",
           // The block between ``` lines as written, the fences left out.
           "four, or for two fishermen.\n\n  1 onion, 2 leeks, 3 potatoes, diced\n",
           "   The gulls come in before the boats,\n   they know the tide by heart;\n",
           "Readers' Letters - page 1 of 1\nREADERS' LETTERS\nby Our Readers\n\n"
           "\"Your tide table was wrong by an hour last month -- my boat sat in the mud all\n",
           "true... but please do not tell him we said so.\n",
           "Colophon - page 1 of 1\nCOLOPHON\n",
       })
    EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;
  EXPECT_NE(r.output.rfind("The Estuary Post #3 was set by the harbour office -- by hand.\n\n"
                           "Thanks for reading. See you at the next tide.\n"),
            std::string::npos)
      << r.output;
}

TEST(ThirdIssue, ExportsEachArticleOnceAndExtractsInItsOwnForm) {
  simrun::Folder dir;
  fs::path issue = dir.path / "issue", site = dir.path / "site", back = dir.path / "back", again = dir.path / "again";
  int code = -1;
  ASSERT_EQ((Qmpack("build '" + kIssue3.string() + "' '" + issue.string() + "'", code), code), 0);
  std::string output = Qmpack("export '" + issue.string() + "' '" + site.string() + "'", code);
  ASSERT_EQ(code, 0) << output;
  size_t pages = 0;
  for (const auto& entry : fs::directory_iterator(site / "articles")) pages += entry.path().extension() == ".html";
  EXPECT_EQ(pages, 7u);
  std::string index = simrun::Slurp(site / "index.html");
  EXPECT_NE(index.find("<h2>News from the Estuary</h2>\n<ul>\n<li><a href=\"articles/01.html\">From the Editor</a>"),
            std::string::npos)
      << index;
  EXPECT_NE(simrun::Slurp(site / "articles/07.html").find("Thanks for reading. See you at the next tide."),
            std::string::npos);

  output = Qmpack("extract '" + issue.string() + "' '" + back.string() + "'", code);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(simrun::Slurp(back / "articles/00-colophon.txt")
                .rfind("+++\ntitle = \"Colophon\"\nauthor = \"The Harbour Office\"\nnumber = 7\n+++\n", 0),
            0u);
  EXPECT_NE(simrun::Slurp(back / "manifest.toml")
                .find("articles = [\"01-editorial.txt\", \"02-tides.txt\", "
                      "\"03-ferry.txt\"]"),
            std::string::npos);
  output = Qmpack("build '" + back.string() + "' '" + again.string() + "'", code);
  ASSERT_EQ(code, 0) << output;
  for (const auto& entry : fs::directory_iterator(issue))
    EXPECT_EQ(simrun::Slurp(entry.path()), simrun::Slurp(again / entry.path().filename())) << entry.path().filename();
}
