// When the window holds the system pointer (pointer_grab.h): what the README
// promises, run through the rule as the window drives it.
#include <gtest/gtest.h>

#include <vector>

#include "backends/host/pointer_grab.h"

namespace {

using host::GrabEvent;

// One thing the user does, on the screen the program shows at the time.
struct Step {
  GrabEvent event;
  bool graphics;
};

TEST(PointerGrab, HeldFromTheFirstClickInTheGraphicsScreenUntilLetGo) {
  constexpr Step kClickInText{GrabEvent::kClick, false}, kClick{GrabEvent::kClick, true},
      kToggle{GrabEvent::kToggleKey, true}, kToggleInText{GrabEvent::kToggleKey, false},
      kFocusLost{GrabEvent::kFocusLost, true};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool graphics;  // the screen afterwards
    bool holds;
  };
  const Case cases[] = {
      {"nothing done yet", {}, true, false},
      {"the sound prompt's keys and clicks", {kClickInText, kToggleInText}, true, false},
      {"a click in text mode", {kClickInText}, false, false},
      {"the first click in the graphics screen", {kClick}, true, true},
      {"held, then the closing screen in text mode", {kClick}, false, false},
      {"Ctrl+F10 lets it go", {kClick, kToggle}, true, false},
      {"Ctrl+F10 again holds it", {kClick, kToggle, kToggle}, true, true},
      {"a click after Ctrl+F10 holds it", {kClick, kToggle, kClick}, true, true},
      {"Ctrl+F10 before any click holds it", {kToggle}, true, true},
      {"losing the focus lets it go; the focus back does not hold it", {kClick, kFocusLost}, true, false},
      {"Ctrl+F10 after the focus came back", {kClick, kFocusLost, kToggle}, true, true},
      {"a click after the focus came back", {kClick, kFocusLost, kClick}, true, true},
      {"let go with Ctrl+F10, then the focus lost and back", {kClick, kToggle, kFocusLost}, true, false},
  };
  for (const Case& c : cases) {
    host::PointerGrabRule rule;
    for (const Step& step : c.steps) rule.Take(step.event, step.graphics);
    EXPECT_EQ(rule.Holds(c.graphics), c.holds) << c.what;
    // The window confines what is held, while it has the focus.
    EXPECT_EQ(rule.Confines(c.graphics, true), c.holds) << c.what;
    EXPECT_FALSE(rule.Confines(c.graphics, false)) << c.what;
  }
}

}  // namespace
