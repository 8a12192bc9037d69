// The reader's screens against committed pictures: the main menu, an article
// page, and both pages of the Coding menu, on the fixture issue over the
// sample issue's background picture. QM_UPDATE_SCREENS=1 writes the pictures
// anew (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>

#include "rgb_png.h"
#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// Article 6 gets 41 lines, the length of the text the test writes for it: six lines up to the box
// characters, then 35 numbered ones.
int FixtureLines(int n) { return n == 6 ? 41 : 3; }

}  // namespace

TEST(Screens, MatchTheCommittedPictures) {
  simrun::Folder dir;
  fs::path src = dir.path / "src", issue = dir.path / "issue";
  fixture::WriteIssueSources(src, FixtureLines);
  // Article 6 shows the fonts and the box characters.
  fixture::WriteText(
      src / "articles/06.txt",
      "{5}   THE FIXTURE ARTICLE{7}\n{3}by the test suite{7}\n\n"
      "{1}Heavy{7} {2}Script{7} {3}Italic{7} {4}Serif{7} {5}Block{7} {6}Rounded{7} Plain\n"
      "\u2554\u2550\u2550\u2550\u2550\u2557 \u2591\u2592\u2593\u2588 \u00e9\u00e8\u00fc \u03c0\u03a3\n"
      "\u255a\u2550\u2550\u2550\u2550\u255d\n" +
          [] {
            std::string s;
            for (int i = 6; i < 41; i++) s += "Line " + std::to_string(i + 1) + " of the article.\n";
            return s;
          }());
  fs::copy_file(fs::path(QM_SOURCE_DIR) / "issue/picture.png", src / "picture.png",
                fs::copy_options::overwrite_existing);
  std::string build = std::string(QM_BINARY_DIR) + "/qmpack build '" + src.string() + "' '" + issue.string() + "'";
  ASSERT_EQ(std::system(build.c_str()), 0);

  // The shots need these names, since the loop below opens them. The last right clicks must close
  // the reader, as a program stopped after its script ends with 124, not 0.
  simrun::Result r =
      simrun::RunSim(issue,
                     "key 0\nwait 80\nshot main-menu.png\n"
                     "point 300 152\nwait 2\nclick left\nwait 5\nshot article.png\nclick right\nwait 5\n"
                     "point 300 200\nwait 2\nclick left\nwait 5\nshot coding-1.png\n"
                     "point 639 200\nwait 3\nshot coding-2.png\nclick right\nwait 5\nclick right\nwait 100\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // Being set is enough, whatever the value, even "0".
  bool update = std::getenv("QM_UPDATE_SCREENS") != nullptr;
  for (const char* name : {"main-menu.png", "article.png", "coding-1.png", "coding-2.png"}) {
    fs::path reference = fs::path(QM_SOURCE_DIR) / "tests/screens" / name;
    if (update) {
      // Updating compares nothing; it still needs the run above to have ended with 0.
      fs::create_directories(reference.parent_path());
      fs::copy_file(issue / name, reference, fs::copy_options::overwrite_existing);
      continue;
    }
    testpng::RgbImage image = testpng::ReadRgb(issue / name);
    const std::vector<unsigned char>& shown = image.rgb;
    const std::vector<unsigned char> expected = testpng::ReadRgb(reference).rgb;
    // ReadRgb gives an empty vector for an unreadable file, so a missing reference stops the test
    // here.
    ASSERT_FALSE(expected.empty()) << reference << " is missing; run with QM_UPDATE_SCREENS=1";
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    size_t differing = 0;
    // One step is one pixel of three bytes. The shorter size bounds the loop, so pictures of
    // different sizes are not read past their end.
    for (size_t i = 0; i < std::min(shown.size(), expected.size()); i += 3)
      differing += shown[i] != expected[i] || shown[i + 1] != expected[i + 1] || shown[i + 2] != expected[i + 2];
    // Without this an unreadable shot would pass the pixel count: the loop makes no pass and
    // differing stays 0.
    EXPECT_EQ(shown.size(), expected.size()) << name;
    EXPECT_EQ(differing, 0u) << name << ": " << differing << " pixels differ";
  }
}
