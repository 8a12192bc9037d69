// The reader's own rules, run in-process on the simulated PC against the
// sample issue (build/issue): the main menu's click areas row by row, edge by
// edge, and the pager's turn columns. Each case is one short run of the whole
// program from its start, seen through the record of the text on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backends/common/text_record.h"
#include "backends/sim/sim_machine.h"
#include "backends/sim/sim_program.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::ScratchDir;

namespace {

// What the user sees: the main menu, an article (its title, the page), a
// section's menu (its name), or the end after Quit.
std::string Describe(const pc::View& v) {
  switch (v.kind) {
    case pc::View::kNone: return "text mode";
    case pc::View::kScreen: return "main menu";
    case pc::View::kPage:
      if (v.menu) return "section " + v.section;
      return "article " + v.title + " page " + std::to_string(v.page);
  }
  return "";
}

std::string lastSeen;

void NoteView() {
  const pc::View& v = pc::CurrentView();
  if (v.kind != pc::View::kNone) lastSeen = Describe(v);
}

// Starts the reader with no sound, lets the main menu fade in, runs the
// script, and answers what was on screen at its end ("quit" when the program
// ended by itself with code 0).
std::string RunReader(const std::string& script) {
  ScratchDir dir;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QM_BINARY_DIR) / "issue"))
    fs::create_symlink(entry.path(), entry.path().filename());
  sim::Options options;
  options.framesAfterScript = 150;  // time enough for the fade-out after Quit
  sim::Reset(options);
  sim::ScriptError error;
  if (!sim::QueueScript("key 0\nwait 120\n" + script, error)) {
    ADD_FAILURE() << "script line " << error.line << ": " << error.message;
    return "";
  }
  lastSeen.clear();
  sim::SetFrameObserver(NoteView);
  int code = sim::RunProgram(sim::TheProgram());
  sim::SetFrameObserver(nullptr);
  sim::Release();
  if (code == 0) return "quit";
  EXPECT_EQ(code, 124) << "the run ended before its script did";
  return lastSeen;
}

std::string ClickAt(int y) { return RunReader("point 316 " + std::to_string(y) + "\nwait 2\nclick left\nwait 20\n"); }

}  // namespace

TEST(MainMenuRules, AClickActsByTheTextRowUnderThePointer) {
  // Rows 9 to 18 are the ten lines, row 20 Quit; the pointer's area runs from
  // y = 144 to 336, so 143 is clamped to 144 and 337 to 336.
  struct Case {
    int y;
    const char* seen;
  };
  const Case cases[] = {
      {143, "article Introduction page 1"},
      {144, "article Introduction page 1"},
      {159, "article Introduction page 1"},
      {160, "article About us! page 1"},
      {175, "article About us! page 1"},
      {176, "section Interviews"},
      {191, "section Interviews"},
      {192, "section Coding"},
      {207, "section Coding"},
      {208, "section Graphics"},
      {223, "section Graphics"},
      {224, "section Histories"},
      {239, "section Histories"},
      {240, "section Poems"},
      {255, "section Poems"},
      {256, "section Miscellaneous"},
      {271, "section Miscellaneous"},
      {272, "section Remember!"},
      {287, "section Remember!"},
      {288, "article Final Notes page 1"},
      {303, "article Final Notes page 1"},
      {304, "main menu"},
      {319, "main menu"},
      {320, "quit"},
      {335, "quit"},
      {336, "main menu"},
      {337, "main menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("y = " + std::to_string(c.y));
    EXPECT_EQ(ClickAt(c.y), c.seen);
  }
}

TEST(MainMenuRules, TheRightButtonQuitsFromAnywhere) {
  for (int y : {144, 240, 320, 336}) {
    SCOPED_TRACE("y = " + std::to_string(y));
    EXPECT_EQ(RunReader("point 316 " + std::to_string(y) + "\nwait 2\nclick right\nwait 20\n"), "quit");
  }
}

TEST(PagerRules, APageTurnsPastColumn635AndBackBelowColumn5) {
  // Introduction (article 6, 59 lines) opened from the main menu; each case
  // moves the pointer to the columns in turn, a few frames apart.
  struct Case {
    const char* what;
    std::vector<int> columns;
    int page;
  };
  const Case cases[] = {
      {"635 is not past the edge", {635}, 1},
      {"636 turns forward", {636}, 2},
      {"held at the edge, one page only", {639}, 2},
      {"twice to the edge, two pages", {636, 320, 636}, 3},
      {"4 on the first page does not turn back", {4}, 1},
      {"5 is not below the edge", {636, 5}, 2},
      {"4 turns back", {636, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "point 316 150\nwait 2\nclick left\nwait 20\n";
    for (int x : c.columns) script += "point " + std::to_string(x) + " 200\nwait 10\n";
    EXPECT_EQ(RunReader(script), "article Introduction page " + std::to_string(c.page));
  }
}

TEST(PagerRules, AClickOnASectionMenuOpensTheItemOfItsRow) {
  // Coding's menu (23 items): page 1 shows items 1 to 15 on rows 9 to 23,
  // page 2 (turned to its last 18 records) items 7 to 23 on rows 6 to 22 and
  // the blank record on row 23. Poems (4 items) confines the pointer to rows
  // 9 to 12 on its first page.
  struct Case {
    const char* what;
    int menuY;  // the main menu's line
    bool turn;  // to the menu's second page first
    int y;      // the click
    const char* seen;
  };
  const Case cases[] = {
      {"Coding, row 9: item 1", 200, false, 9 * 16, "article A Diskmag Engine, the Whole Story page 1"},
      {"Coding, row 23: item 15", 200, false, 23 * 16 + 15, "article The Sine Scroller, Step by Step page 1"},
      {"Coding, row 8 is above the items", 200, false, 8 * 16 + 15, "article A Diskmag Engine, the Whole Story page 1"},
      {"Coding page 2, row 6: item 7", 200, true, 6 * 16, "article Mode X in an Evening page 1"},
      {"Coding page 2, row 22: item 23", 200, true, 22 * 16 + 15, "article Squeezing Bytes page 1"},
      {"Coding page 2, row 23: no item", 200, true, 23 * 16, "section Coding"},
      {"Poems, below its items: item 4", 240, false, 15 * 16, "article Last Row of the Pattern page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "point 316 " + std::to_string(c.menuY) + "\nwait 2\nclick left\nwait 20\n";
    if (c.turn) script += "point 636 200\nwait 10\n";
    script += "point 316 " + std::to_string(c.y) + "\nwait 2\nclick left\nwait 20\n";
    EXPECT_EQ(RunReader(script), c.seen);
  }
}

TEST(PagerRules, AButtonStillHeldWhenAViewIsShownDoesNotActInIt) {
  // The pager waits until every button is up before its first poll: the
  // click that opened a view, or left the one before, does not act again.
  struct Case {
    const char* what;
    std::string script;
    const char* seen;
  };
  const Case cases[] = {
      {"the left button that opened Coding, held: no item under the centred pointer opens",
       "point 316 200\nwait 2\npress left\nwait 30\nrelease left\nwait 20\n", "section Coding"},
      {"the right button that left an article, held across the return to Coding's menu: the menu stays",
       "point 316 200\nwait 2\nclick left\nwait 20\npoint 316 150\nwait 2\nclick left\nwait 20\n"
       "press right\nwait 30\nrelease right\nwait 20\n",
       "section Coding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunReader(c.script), c.seen);
  }
}
