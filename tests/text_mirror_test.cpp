// --text-mirror on the simulated PC: a short session written as text, each
// screen once when it is shown, the highlighted menu line when it changes.
#include <gtest/gtest.h>

#include "sim_run.h"

TEST(TextMirror, AShortSessionAsText) {
  simrun::Folder folder;
  std::filesystem::path dir = folder.path / "issue";
  simrun::BuildFixtureIssue(dir, [](int n) { return n == 58 ? 20 : 3; });
  // Poems (the pointer's row on the main menu), its second item (article
  // 58, two pages), back, quit.
  simrun::Result r = simrun::RunSim(dir,
                                    "key 0\nwait 80\nkey enter\nwait 10\nkey down\nwait 10\nkey up\nwait 10\n"
                                    "key enter\nwait 10\nkey pgdn\nwait 10\nkey esc\nwait 10\nkey esc\nwait 10\n"
                                    "key esc\nwait 300\n",
                                    "--text-mirror");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  size_t begin = r.output.find("Quillmar Issue #1 - Main Menu\n");
  size_t end = r.output.find("\f\n", begin);
  ASSERT_NE(begin, std::string::npos) << r.output;
  ASSERT_NE(end, std::string::npos) << r.output;
  std::string rule = "                         ";
  for (int i = 0; i < 29; i++) rule += "\u2550";
  std::string menu =
      "Quillmar Issue #1 - Main Menu\n                         Quillmar Issue #1 - Main Menu\n" + rule + "\n\n";
  for (const char* item : {"Introduction", "About us!", "Interviews", "Coding", "Graphics", "Histories", "Poems",
                           "Miscellaneous", "Remember", "Final Notes"})
    menu += std::string(33, ' ') + item + "\n";
  menu += "\n" + std::string(36, ' ') + "Quit\n\n";
  std::string poems = "Poems - page 1 of 1\n" + std::string(36, ' ') + "Poems\n" + std::string(36, ' ') +
                      "\u2550\u2550\u2550\u2550\u2550\n\n";
  for (int n : {12, 58, 61, 63})
    poems += " Article number " + std::to_string(n) + std::string(37, ' ') + "Writer " + std::to_string(n) + "\n";
  poems += "\n";
  auto item = [](int n) {
    return "> Article number " + std::to_string(n) + std::string(37, ' ') + "Writer " + std::to_string(n) + "\n";
  };
  std::string page1 = "Poems - Article number 58 - page 1 of 2\nArticle 58 -- caf\u00e9 \u2550\u2550 {braces}\n";
  for (int i = 1; i <= 17; i++) page1 += "Line " + std::to_string(i) + " of article 58\n";
  std::string page2 = "Poems - Article number 58 - page 2 of 2\n";  // the last page ends with the last line
  for (int i = 2; i <= 19; i++) page2 += "Line " + std::to_string(i) + " of article 58\n";
  std::string expected = menu + "> Poems\n" + poems + item(58) + item(61) + item(58) + page1 + "\n" + page2 + "\n" +
                         poems + item(58) + menu + "> Poems\n";
  EXPECT_EQ(r.output.substr(begin, end - begin), expected);
}

// A screen is mirrored once the program has settled on it: End passes
// through every page of a long article, the mirror gets its last one only;
// a quick run of Page Down keys typed ahead, the page it ends on.
TEST(TextMirror, OnlyThePagesTheReaderSettlesOn) {
  simrun::Folder folder;
  std::filesystem::path dir = folder.path / "issue";
  simrun::BuildFixtureIssue(dir, [](int n) { return n == 58 ? 220 : 3; });  // 13 pages
  simrun::Result r = simrun::RunSim(dir,
                                    "key 0\nwait 80\nkey enter\nwait 10\nkey down\nwait 10\nkey up\nwait 10\n"
                                    "key enter\nwait 10\nkey end\nwait 30\nkey home\nwait 30\n"
                                    "key pgdn\nkey pgdn\nkey pgdn\nwait 30\nkey esc\nwait 10\nkey esc\nwait 10\n"
                                    "key esc\nwait 300\n",
                                    "--text-mirror");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::string pages;
  for (size_t at = r.output.find("Poems - Article number 58 - page "); at != std::string::npos;
       at = r.output.find("Poems - Article number 58 - page ", at + 1))
    pages += r.output.substr(at + 33, r.output.find('\n', at) - at - 33) + "; ";
  EXPECT_EQ(pages, "1 of 13; 13 of 13; 1 of 13; 4 of 13; ");
}
