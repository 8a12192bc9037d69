// The reader read with the keyboard alone, on the simulated PC: every
// section opened, an article paged to its end and back, the Coding menu's
// second page, quit; each screen the same as the one the mouse reaches.
#include <gtest/gtest.h>

#include <map>

#include "sim_run.h"

namespace fs = std::filesystem;

namespace {

// Article 2, the Coding menu's first item, has six pages (offsets 0, 18,
// 36, 54, 72 and 82); the rest fit on one.
int FixtureLines(int n) { return n == 2 ? 100 : 3; }

std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += line;
  return out;
}

// The main menu puts the pointer on row 15 (y 240); a section on row r is
// reached with the pointer at y = 240 + 16 (r - 15).
struct Section {
  const char* name;
  int row;
};
const Section kSections[] = {{"interviews", 11}, {"graphics", 13},      {"histories", 14},
                             {"poems", 15},      {"miscellaneous", 16}, {"remember", 17}};

std::string KeysToRow(int row) { return row < 15 ? Repeat("key up\n", 15 - row) : Repeat("key down\n", row - 15); }

std::string MouseToRow(int row) { return "point 316 " + std::to_string(240 + 16 * (row - 15)) + "\nwait 2\n"; }

// One page turn by the mouse: pushed against an edge, then back where the
// keys leave the pointer.
std::string MousePush(bool right, int y) {
  return std::string("point ") + (right ? "639 " : "0 ") + std::to_string(y) + "\nwait 3\npoint 320 " +
         std::to_string(y) + "\nwait 3\n";
}

void Scripts(std::string& keys, std::string& mouse) {
  keys = mouse = "key 0\nwait 80\n";
  for (const Section& s : kSections) {
    keys += KeysToRow(s.row) + "key enter\nwait 10\nshot " + s.name + ".png\nkey esc\nwait 10\n";
    mouse += MouseToRow(s.row) + "click left\nwait 10\nshot " + s.name + ".png\nclick right\nwait 10\n";
  }
  // Coding: its second page and back; the pointer centred on row 16 (y 263).
  keys += KeysToRow(12) +
          "key enter\nwait 10\nshot coding-1.png\nkey right\nwait 10\nshot coding-2.png\n"
          "key left\nwait 10\nshot coding-back.png\n";
  mouse += MouseToRow(12) + "click left\nwait 10\nshot coding-1.png\n" + MousePush(true, 263) +
           "wait 4\nshot coding-2.png\n" + MousePush(false, 263) + "wait 4\nshot coding-back.png\n";
  // Its first item (row 9): the article paged forward to its end with Page
  // Down and Space, End at the end, Home back to the start (82, 64, 46, 28,
  // 10, 0), End to the end again.
  keys += Repeat("key up\n", 7) + "key enter\nwait 10\nshot article-1.png\n";
  mouse += "point 320 151\nwait 2\nclick left\nwait 10\nshot article-1.png\n";
  for (int page = 2; page <= 6; page++) {
    std::string shot = "shot article-" + std::to_string(page) + ".png\n";
    keys += (page % 2 ? "key pgdn\n" : "key space\n") + std::string("wait 10\n") + shot;
    mouse += MousePush(true, 239) + "wait 4\n" + shot;
  }
  keys +=
      "key end\nwait 10\nshot article-end.png\nkey home\nwait 30\nshot article-home.png\n"
      "key end\nwait 30\nshot article-end-again.png\n";
  mouse += "shot article-end.png\n" + Repeat(MousePush(false, 239), 5) + "wait 4\nshot article-home.png\n" +
           Repeat(MousePush(true, 239), 5) + "wait 4\nshot article-end-again.png\n";
  // Back to the Coding menu, the main menu, and Quit (row 20).
  keys += "key backspace\nwait 10\nshot coding-again.png\nkey esc\nwait 10\n" + KeysToRow(20) + "key enter\nwait 300\n";
  mouse +=
      "click right\nwait 10\nshot coding-again.png\nclick right\nwait 10\n" + MouseToRow(20) + "click left\nwait 300\n";
}

}  // namespace

TEST(KeyboardSession, EveryScreenTheMouseReaches) {
  simrun::Folder folder;
  std::string keys, mouse;
  Scripts(keys, mouse);
  std::map<std::string, std::string> shots[2];
  for (int run = 0; run < 2; run++) {
    fs::path dir = folder.path / (run == 0 ? "keys" : "mouse");
    simrun::BuildFixtureIssue(dir, FixtureLines);
    simrun::Result r = simrun::RunSim(dir, run == 0 ? keys : mouse);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("See you in Issue #2"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".png") shots[run][entry.path().filename()] = simrun::Slurp(entry.path());
  }
  EXPECT_EQ(shots[0].size(), 19u);
  for (const auto& [name, png] : shots[0]) {
    ASSERT_TRUE(shots[1].count(name)) << name;
    EXPECT_TRUE(png == shots[1][name]) << name << " differs from the mouse's";
  }
  // The pages are really different pages, and the way back ends where it began.
  auto& s = shots[0];
  EXPECT_NE(s["coding-1.png"], s["coding-2.png"]);
  EXPECT_EQ(s["coding-1.png"], s["coding-back.png"]);
  EXPECT_EQ(s["coding-1.png"], s["coding-again.png"]);
  for (int page = 2; page <= 6; page++)
    EXPECT_NE(s["article-" + std::to_string(page - 1) + ".png"], s["article-" + std::to_string(page) + ".png"]);
  EXPECT_EQ(s["article-6.png"], s["article-end.png"]);
  EXPECT_EQ(s["article-1.png"], s["article-home.png"]);
  EXPECT_EQ(s["article-6.png"], s["article-end-again.png"]);
}
