// qmpack export: the sample issue as a static site of 67 pages that tidy
// finds clean, whose links all lead somewhere, opened in headless Chromium;
// and as plain text files.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <set>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// The shell's exit status gives the answer: `command -v` returns 0 when it resolves the name, and
// its output is thrown away. The name goes into the command unquoted, so pass a plain program
// name.
bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Replaces whatever output held and returns the exit status, so one string can serve several
// commands in turn. In `EXPECT_EQ(Shell(...), 0) << output` the command has finished before the
// message is streamed, so a failure prints that command's own output.
int Shell(const std::string& command, std::string& output) {
  int code = 0;
  output = testing_support::CommandOutput(command, code);
  return code;
}

// Builds the command line without running it. The empty default option gives the HTML site,
// "--text" the text edition. 2>&1 puts error messages into the captured output, where a failing
// assertion can show them.
std::string Exporting(const fs::path& out, const char* option = "") {
  return std::string(QM_BINARY_DIR) + "/qmpack export '" QM_BINARY_DIR "/issue' '" + out.string() + "' " + option +
         " 2>&1";
}

// The relative addresses a page's markup links to (href and src).
std::vector<std::string> Links(const std::string& html) {
  std::vector<std::string> links;
  // Static, so the pattern is compiled once rather than for each page. The closing quote must
  // follow directly and # is excluded, so an address with a fragment is passed over whole instead
  // of being cut: href="02.html" gives 02.html, href="02.html#top" gives nothing.
  static const std::regex kLink("(?:href|src)=\"([^\"#]+)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), kLink), end; it != end; ++it) links.push_back((*it)[1]);
  return links;
}

// Returns standard output alone. The exit code is dropped, so a browser that fails or runs into
// the 60 second limit shows up as text missing from the result. `what` is left unquoted so that it
// can carry several options.
std::string Chromium(const fs::path& profile, const fs::path& page, const std::string& what) {
  std::string output;
  Shell("timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir='" +
            profile.string() + "' " + what + " 'file://" + page.string() + "' 2>/dev/null",
        output);
  return output;
}

}  // namespace

TEST(Export, TheSampleIssueAsASiteTidyFindsCleanAndChromiumReads) {
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue/quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  simrun::Folder dir;
  fs::path site = dir.path / "site";
  std::string output;
  ASSERT_EQ(Shell(Exporting(site), output), 0) << output;

  // The contents page is added by hand because the directory walk covers only articles: 1 + 66
  // makes the 67 expected below.
  std::vector<fs::path> pages{site / "index.html"};
  for (const auto& entry : fs::directory_iterator(site / "articles")) pages.push_back(entry.path());
  ASSERT_EQ(pages.size(), 67u);
  EXPECT_TRUE(fs::exists(site / "picture.png"));
  EXPECT_TRUE(fs::exists(site / "style.css"));

  // Holds bare file names, so articles/02.html linked from the contents and 02.html linked from a
  // neighbouring article count as the same page.
  std::set<std::string> linked;
  for (const fs::path& page : pages) {
    std::string html = simrun::Slurp(page);
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos) << page;
    EXPECT_NE(html.find("<title>"), std::string::npos) << page;
    EXPECT_EQ(html.find("<script"), std::string::npos) << page;
    // One h1, and no heading below h2: the levels never skip.
    size_t h1 = 0;
    for (size_t at = html.find("<h1>"); at != std::string::npos; at = html.find("<h1>", at + 1)) h1++;
    EXPECT_EQ(h1, 1u) << page;
    // Searched without the closing bracket so that a heading with attributes is caught too.
    EXPECT_EQ(html.find("<h3"), std::string::npos) << page;
    EXPECT_EQ(html.find("alt=\"\""), std::string::npos) << page;
    for (const std::string& link : Links(html)) {
      // Links resolve against the folder of the page they stand in: ../index.html in
      // site/articles/02.html becomes site/index.html once normalised.
      fs::path target = (page.parent_path() / link).lexically_normal();
      EXPECT_TRUE(fs::exists(target)) << page << " links to " << link;
      linked.insert(target.filename().string());
    }
  }
  // Every article is reached from some page.
  for (const fs::path& page : pages) EXPECT_TRUE(linked.count(page.filename().string())) << page;

  if (Have("tidy")) {
    std::string files;
    for (const fs::path& page : pages) files += " '" + page.string() + "'";
    // tidy exits with 1 for warnings and 2 for errors, so 0 demands a page set free of both.
    EXPECT_EQ(Shell("tidy -q -e" + files + " 2>&1", output), 0) << output;
    EXPECT_EQ(output, "");
  }

  // Skipping returns from the test at once, so this stands after the checks that need no browser.
  if (!Have("chromium")) GTEST_SKIP() << "no chromium to open the site in";
  // What the page must show, from the text edition: article 2's title and
  // author from the contents, and a line of its prose.
  ASSERT_EQ(Shell(Exporting(dir.path / "text", "--text"), output), 0) << output;
  std::smatch entry;
  std::string contents = simrun::Slurp(dir.path / "text/index.txt");
  // The match points into contents, which therefore has to be a named string that outlives it. A
  // dot does not match a newline, so title and author come from one line.
  ASSERT_TRUE(std::regex_search(contents, entry, std::regex("\n  (.+), by (.+) \\(articles/02\\.txt\\)\n")));
  std::string title = entry[1], author = entry[2], prose;
  std::istringstream text(simrun::Slurp(dir.path / "text/articles/02.txt"));
  // Takes the first long, unindented line without characters that HTML may write as entities,
  // since the same text is searched for in the page's markup. The length test comes first and
  // guards line[0] against empty lines.
  for (std::string line; std::getline(text, line) && prose.empty();)
    if (line.size() > 50 && line[0] != ' ' && line.find_first_of("&<>\"") == std::string::npos) prose = line;
  ASSERT_FALSE(prose.empty());

  fs::path profile = dir.path / "profile";
  // --dump-dom prints the document as the browser parsed it, so these checks cover what Chromium
  // made of the markup and not just the file's bytes.
  std::string dom = Chromium(profile, site / "articles/02.html", "--dump-dom");
  EXPECT_NE(dom.find("<title>" + title + " - Quillmar Issue #1</title>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<p class=\"byline\">by " + author + "</p>"), std::string::npos) << dom;
  EXPECT_NE(dom.find(prose), std::string::npos) << prose;
  EXPECT_NE(dom.find("href=\"../index.html\">Contents</a>"), std::string::npos);
  EXPECT_NE(dom.find("rel=\"next\" href=\"03.html\""), std::string::npos);
  std::string index = Chromium(profile, site / "index.html", "--dump-dom");
  EXPECT_NE(index.find("<a href=\"articles/02.html\">" + title + "</a>, by " + author), std::string::npos) << index;
  // For a person to look at.
  Chromium(profile, site / "articles/02.html",
           "--window-size=900,1400 --screenshot='" QM_BINARY_DIR "/export-article.png'");
}

TEST(Export, TheSampleIssueAsText) {
  if (!fs::exists(fs::path(QM_BINARY_DIR) / "issue/quillmar.dt0")) GTEST_SKIP() << "no sample issue";
  simrun::Folder dir;
  std::string output;
  ASSERT_EQ(Shell(Exporting(dir.path / "text", "--text"), output), 0) << output;
  std::string index = simrun::Slurp(dir.path / "text/index.txt");
  EXPECT_NE(index.find("\nCoding\n  "), std::string::npos) << index;
  EXPECT_NE(index.find("(articles/02.txt)\n"), std::string::npos) << index;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path / "text/articles"))
    files += entry.path().extension() == ".txt";
  // One fewer than the site's 67 pages, as index.txt lies outside this folder.
  EXPECT_EQ(files, 66u);
  // Article 2 as the reader shows it, line by line: its lines are those of
  // its sources with the font codes taken out.
  std::string article = simrun::Slurp(dir.path / "text/articles/02.txt");
  std::string source = simrun::Slurp(fs::path(QM_SOURCE_DIR) / "issue/articles/02.txt");
  // A source line "{3}Gulls {{sic}" comes out as "Gulls {sic}".
  source = std::regex_replace(source, std::regex("\\{[1-7]\\}"), "");
  source = std::regex_replace(source, std::regex("\\{\\{"), "{");
  // Runs after the codes are gone, because removing one can leave spaces at a line's end: "tide
  // {1}" first becomes "tide ".
  source = std::regex_replace(source, std::regex(" +\n"), "\n");
  EXPECT_EQ(article, source);
}

// An article on the main menu that a section lists too (an editorial also
// in News), and one in two sections: each is one page, linked from every
// place; the contents head a section with its name; the closing lines end
// the last page.
TEST(Export, AnArticleReachedFromTwoPlacesIsOnePageLinkedFromEach) {
  simrun::Folder dir;
  fs::path src = dir.path / "src", issue = dir.path / "issue", site = dir.path / "site", text = dir.path / "text";
  // Article 1 is both a menu entry and part of News; article 2 is in News and More. Article 3 is
  // listed once and comes last.
  fixture::WriteSmallIssue(src, {"Editorial.\n", "Harbour news.\n", "Gulls.\n"}, "title = \"Two Places\"",
                           "[[menu]]\nlabel = \"Editorial\"\narticle = 1\n"
                           "[[menu]]\nlabel = \"News\"\narticles = [1, 2]\nname = \"News of the Week\"\n"
                           "[[menu]]\nlabel = \"More\"\narticles = [2, 3]\n"
                           "[closing]\nlines = [\"So long from the harbour.\", \"See you next tide.\"]\n");
  std::string qmpack = std::string(QM_BINARY_DIR) + "/qmpack ", output;
  // Both exports read the issue built here, so a failed build ends the test.
  ASSERT_EQ(Shell(qmpack + "build '" + src.string() + "' '" + issue.string() + "' 2>&1", output), 0) << output;
  ASSERT_EQ(Shell(qmpack + "export '" + issue.string() + "' '" + site.string() + "' 2>&1", output), 0) << output;
  ASSERT_EQ(Shell(qmpack + "export '" + issue.string() + "' '" + text.string() + "' --text 2>&1", output), 0) << output;
  std::set<std::string> pages;
  for (const auto& entry : fs::directory_iterator(site / "articles")) pages.insert(entry.path().filename().string());
  // The menu names articles five times (1; 1, 2; 2, 3) yet exactly three files may exist. The set
  // also removes the directory's unspecified order.
  EXPECT_EQ(pages, (std::set<std::string>{"01.html", "02.html", "03.html"}));
  std::string index = simrun::Slurp(site / "index.html");
  EXPECT_NE(index.find("<h2>Editorial</h2>\n<ul>\n<li><a href=\"articles/01.html\">"), std::string::npos) << index;
  // The heading comes from name, not from the label "News"; More below has no name and falls back
  // to its label.
  EXPECT_NE(index.find("<h2>News of the Week</h2>\n<ul>\n<li><a href=\"articles/01.html\">Title 1</a>, by Author 1"
                       "</li>\n<li><a href=\"articles/02.html\">"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<h2>More</h2>\n<ul>\n<li><a href=\"articles/02.html\">Title 2</a>, by Author 2</li>\n"
                       "<li><a href=\"articles/03.html\">"),
            std::string::npos)
      << index;
  std::string first = simrun::Slurp(site / "articles/01.html"), last = simrun::Slurp(site / "articles/03.html");
  EXPECT_NE(first.find("rel=\"next\" href=\"02.html\""), std::string::npos) << first;
  // The closing lines must be missing here as well as present on the last page, or an exporter
  // that put them on every page would pass.
  EXPECT_EQ(first.find("So long from the harbour."), std::string::npos) << first;
  EXPECT_NE(last.find("So long from the harbour.<br>\nSee you next tide."), std::string::npos) << last;
  EXPECT_EQ(last.find("rel=\"next\""), std::string::npos) << last;
  std::string plainIndex = simrun::Slurp(text / "index.txt");
  EXPECT_NE(plainIndex.find("\nNews of the Week\n  Title 1, by Author 1 (articles/01.txt)\n"), std::string::npos)
      << plainIndex;
  // Compares the whole file, which fixes the single blank line before the closing lines and the
  // newline at the end.
  EXPECT_EQ(simrun::Slurp(text / "articles/03.txt"), "Gulls.\n\nSo long from the harbour.\nSee you next tide.\n");
}
