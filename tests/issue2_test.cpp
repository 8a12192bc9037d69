// The second issue (tests/issue2): its own title, menu lines, sections and
// closing screen, and 70 articles, built by qmpack and read end to end on
// the simulated PC: the text mirror and the screens, against committed
// pictures (QM_UPDATE_SCREENS=1 writes them anew).
#include <gtest/gtest.h>

#include <cstdlib>

#include "rgb_png.h"
#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// What the mirror wrote from heading on: the screen's lines and a little
// more.
std::string Block(const std::string& output, const std::string& heading) {
  // The newline makes the heading match only where its line ends. The cut of 25 * 82 = 2050 is in
  // bytes, and substr shortens it at the end of the output. A heading that is not found gives an
  // empty string, so the caller's own search then fails.
  size_t begin = output.find(heading + "\n");
  return begin == std::string::npos ? "" : output.substr(begin, 25 * 82);
}

// The author starts 55 characters in: one blank, then the title padded to 54. "The Sixty-Seventh
// Article" has 25 characters and gets 29 blanks. A title may not be longer than 54, or the
// unsigned subtraction wraps.
std::string Item(const std::string& title, const std::string& author) {
  return " " + title + std::string(54 - title.size(), ' ') + author;
}

}  // namespace

TEST(SecondIssue, ReadsItsOwnMenuSectionsAndClosingScreen) {
  simrun::Folder dir;
  fs::path issue = dir.path / "issue";
  std::string build = std::string(QM_BINARY_DIR) + "/qmpack build '" + QM_SOURCE_DIR + "/tests/issue2' '" +
                      issue.string() + "' >/dev/null";
  ASSERT_EQ(std::system(build.c_str()), 0);
  ASSERT_TRUE(fs::exists(issue / "quillmar.dt6"));

  // The main menu; Harbour Lights (row 10) and its first item, article 67;
  // Tide Tables (row 12, 18 items, a heading of its own): its second page
  // starts at line 4, so row 22 is its last item, article 44; then Quit
  // (row 17).
  simrun::Result r = simrun::RunSim(issue,
                                    "key 0\nwait 80\nshot menu.png\n"
                                    "point 300 160\nwait 2\nclick left\nwait 5\nshot section.png\n"
                                    "point 300 144\nwait 2\nclick left\nwait 5\nshot article.png\n"
                                    "click right\nwait 5\nclick right\nwait 5\n"
                                    "point 300 192\nwait 2\nclick left\nwait 5\npoint 639 300\nwait 3\n"
                                    "point 300 352\nwait 2\nclick left\nwait 5\nclick right\nwait 5\nclick right\n"
                                    "wait 5\npoint 300 272\nwait 2\nclick left\nwait 300\n",
                                    "--text-mirror");
  ASSERT_EQ(r.exitCode, 0) << r.errors;

  // The title comes twice: first as the mirror's heading, then as the screen's own line, indented
  // by 25 blanks. The 32 double bars below match the title's 32 characters.
  std::string menu = "Lighthouse Review #2 - Main Menu\n" + std::string(25, ' ') +
                     "Lighthouse Review #2 - Main Menu\n" + std::string(25, ' ');
  for (int i = 0; i < 32; i++) menu += "\u2550";
  menu += "\n";
  // Each line brings its newline in front, so the first one leaves a blank line under the bars.
  // With Welcome Aboard on row 9, Last Light falls on row 15, and the two newlines before Quit put
  // it on row 17, where the script clicks.
  for (const char* line :
       {"Welcome Aboard", "Harbour Lights", "Logbook", "Tide Tables", "Lamp Room", "Foghorn Songs", "Last Light"})
    menu += "\n" + std::string(33, ' ') + line;
  menu += "\n\n" + std::string(36, ' ') + "Quit";
  size_t shown = r.output.find("Lighthouse Review #2 - Main Menu\n");
  // Has to stop the test here, since substr throws when given npos as its start.
  ASSERT_NE(shown, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(shown, menu.size()), menu);

  std::string harbour = Block(r.output, "Harbour Lights - page 1 of 1");
  // Joining both items with one newline also checks that article 67 is listed directly above
  // article 2.
  EXPECT_NE(harbour.find(Item("The Sixty-Seventh Article", "Gull/Breakwater") + "\n" +
                         Item("Notes from Fastnet, part 2", "Keeper 2")),
            std::string::npos)
      << r.output;
  std::string article = Block(r.output, "Harbour Lights - The Sixty-Seventh Article - page 1 of 1");
  EXPECT_NE(article.find("THE SIXTY-SEVENTH ARTICLE"), std::string::npos) << r.output;
  EXPECT_NE(article.find("Issue 1 stopped at 66."), std::string::npos) << article;

  // The section's heading is longer than its menu line, "Tide Tables", so this also shows that the
  // two texts are kept apart.
  std::string tides = Block(r.output, "Tide Tables, High and Low - page 2 of 2");
  EXPECT_NE(tides.find(Item("Notes from Inchkeith, part 39", "Keeper 39")), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Tide Tables, High and Low - Notes from Bishop Rock, part 44 - page 1 of 1"),
            std::string::npos)
      << r.output;

  size_t closing = r.output.rfind(
      "Lighthouse Review #2 was kept by the Keeper.\n\nThanks for reading.\n"
      "Issue 3 when the fog lifts.\n");
  EXPECT_NE(closing, std::string::npos) << r.output;

  // Any value turns updating on, even an empty one, because only the variable's presence is
  // tested. The pictures are then copied over the references and not compared.
  bool update = std::getenv("QM_UPDATE_SCREENS") != nullptr;
  for (const char* name : {"menu.png", "section.png", "article.png"}) {
    fs::path reference = fs::path(QM_SOURCE_DIR) / "tests/screens" / (std::string("issue2-") + name);
    if (update) {
      fs::copy_file(issue / name, reference, fs::copy_options::overwrite_existing);
      continue;
    }
    std::vector<unsigned char> screen = testpng::ReadRgb(issue / name).rgb, expected = testpng::ReadRgb(reference).rgb;
    // Checked before the comparison, because two empty pictures would count as equal.
    ASSERT_FALSE(expected.empty()) << reference << " is missing; run with QM_UPDATE_SCREENS=1";
    EXPECT_TRUE(screen == expected) << name << " differs from " << reference;
  }
}

TEST(SecondIssue, ExportFollowsItsLayout) {
  simrun::Folder dir;
  fs::path issue = dir.path / "issue", site = dir.path / "site", text = dir.path / "text";
  std::string qmpack = std::string(QM_BINARY_DIR) + "/qmpack ";
  ASSERT_EQ(
      std::system((qmpack + "build '" + QM_SOURCE_DIR + "/tests/issue2' '" + issue.string() + "' >/dev/null").c_str()),
      0);
  ASSERT_EQ(std::system((qmpack + "export '" + issue.string() + "' '" + site.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((qmpack + "export '" + issue.string() + "' '" + text.string() + "' --text").c_str()), 0);
  std::string index = simrun::Slurp(site / "index.html");
  EXPECT_NE(index.find("<title>Lighthouse Review #2</title>"), std::string::npos) << index;
  // Pages are named by article number, not by place in the menu: the first item of the second
  // section links to 67.html.
  EXPECT_NE(index.find("<h2>Harbour Lights</h2>\n<ul>\n<li><a href=\"articles/67.html\">The Sixty-Seventh "
                       "Article</a>, by Gull/Breakwater</li>\n"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<h2>Last Light</h2>\n<ul>\n<li><a href=\"articles/70.html\">"), std::string::npos) << index;
  EXPECT_NE(simrun::Slurp(site / "articles/67.html").find("<p class=\"section\">Harbour Lights</p>"),
            std::string::npos);
  // Adds 1 for each .html file and 0 for anything else in the folder.
  size_t pages = 0;
  for (const auto& entry : fs::directory_iterator(site / "articles")) pages += entry.path().extension() == ".html";
  EXPECT_EQ(pages, 70u);
  std::string plain = simrun::Slurp(text / "index.txt");
  // A search backwards from position 0 can match only there, so a result of 0 means that the text
  // begins with these lines.
  EXPECT_EQ(plain.rfind("Lighthouse Review #2\n\nWelcome Aboard\n  Welcome Aboard, by The Keeper (articles/01.txt)\n\n"
                        "Harbour Lights\n  The Sixty-Seventh Article, by Gull/Breakwater (articles/67.txt)\n",
                        0),
            0u)
      << plain;
}

// The files are replaced while the article's second page is on the screen, and no key or click
// comes before the right click that leaves it. The new title on "page 2 of 2" therefore shows that
// the same page was drawn again in place.
TEST(SecondIssue, AReplacedIssueIsDrawnAgainWhereItWas) {
  simrun::Folder dir;
  fs::path issue = dir.path / "issue", src = dir.path / "src", next = dir.path / "next";
  // Ends inside an open quote, which each command closes after its source path.
  std::string qmpack = std::string(QM_BINARY_DIR) + "/qmpack build '";
  ASSERT_EQ(std::system((qmpack + QM_SOURCE_DIR + "/tests/issue2' '" + issue.string() + "' >/dev/null").c_str()), 0);
  // The next version: article 5's second page and its title changed, the
  // main menu's title too.
  fs::copy(fs::path(QM_SOURCE_DIR) / "tests/issue2", src, fs::copy_options::recursive);
  std::string manifest = simrun::Slurp(src / "manifest.toml");
  // The counts are the lengths of the texts searched for: 28, 8 and, in the article, 28 again. If
  // a text is no longer in the source, find gives npos and replace throws, so the test cannot go
  // on with an unchanged issue.
  manifest.replace(manifest.find("Notes from Eddystone, part 5"), 28, "Eddystone, Revised");
  manifest.replace(manifest.find("#{2}2{3}"), 8, "#{2}3{3}");
  fixture::WriteText(src / "manifest.toml", manifest);
  std::string article = simrun::Slurp(src / "articles/05.txt");
  article.replace(article.find("Entry 29: south-west, heavy."), 28, "Entry 29: revised on the spot.");
  fixture::WriteText(src / "articles/05.txt", article);
  ASSERT_EQ(std::system((qmpack + src.string() + "' '" + next.string() + "' >/dev/null").c_str()), 0);

  // Logbook (row 11), its second item (article 5, 35 lines), its second
  // page; the files replaced; back to the menu and the main menu.
  simrun::Result r =
      simrun::RunSim(issue,
                     "key 0\nwait 80\npoint 300 176\nwait 2\nclick left\nwait 5\n"
                     "point 300 160\nwait 2\nclick left\nwait 5\nkey pgdn\nwait 5\n"
                     "replace " +
                         next.string() + "\nwait 5\nclick right\nwait 5\nclick right\nwait 5\nclick right\nwait 300\n",
                     "--text-mirror");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  size_t before = r.output.find("Logbook - Notes from Eddystone, part 5 - page 2 of 2\n");
  size_t after = r.output.find("Logbook - Eddystone, Revised - page 2 of 2\n");
  ASSERT_NE(before, std::string::npos) << r.output;
  ASSERT_NE(after, std::string::npos) << r.output;
  EXPECT_LT(before, after);
  // Searching from the redrawn page on keeps text mirrored before the replacement from satisfying
  // the check.
  EXPECT_NE(r.output.find("Entry 29: revised on the spot.", after), std::string::npos) << r.output;
  size_t menu = r.output.find("Logbook - page 1 of 2\n", after);
  ASSERT_NE(menu, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Eddystone, Revised ", menu), std::string::npos) << r.output;
  // Starts from the section's menu, so the new number must appear on the way back out, after the
  // second right click.
  EXPECT_NE(r.output.find("Lighthouse Review #3 - Main Menu\n", menu), std::string::npos) << r.output;
}
