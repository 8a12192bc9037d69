// The window's key map: what a key pressed in the window gives the PC.
#include <gtest/gtest.h>

#include "backends/host/window_keys.h"

namespace {

using host::WindowKey;
using Kind = WindowKey::Kind;

// Table-driven: each row gives a key code and modifier mask to MapWindowKey and names the
// WindowKey expected back, so a new key needs just a new row.
TEST(WindowKeys, KeysGiveThePcsCodes) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    uint16_t mod;
    // Rows that leave this as {} expect a default-made WindowKey, for instance the keypad 6 with
    // Num Lock on or a plain A.
    WindowKey key;
    // Defaulted so that a row can stop after its key; the row whose keycode is SDLK_UNKNOWN sets
    // it, since there the scan code alone identifies Pause.
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  };
  // The modifier decides as much as the key: Enter types 13, with Ctrl 10, and with Alt it toggles
  // full screen. Ctrl with a letter gives its place in the alphabet, A 1 and Z 26, but adding Alt
  // gives the empty result.
  const Case cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, {Kind::kTyped, 13}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, {Kind::kTyped, 13}},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, {Kind::kTyped, 10}},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, {Kind::kToggleFullscreen}},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, {Kind::kTyped, 27}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {Kind::kTyped, 8}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_RCTRL, {Kind::kTyped, 127}},
      {"Tab", SDLK_TAB, KMOD_NONE, {Kind::kBuffered, 9}},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, {Kind::kBufferedExtended, 0x0F}},
      {"Right", SDLK_RIGHT, KMOD_NONE, {Kind::kTypedExtended, 0x4D}},
      {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, {Kind::kTypedExtended, 0x51}},
      {"F10", SDLK_F10, KMOD_NONE, {Kind::kTypedExtended, 0x44}},
      {"Ctrl+F10", SDLK_F10, KMOD_LCTRL, {Kind::kTogglePointerFree}},
      {"F12", SDLK_F12, KMOD_NONE, {Kind::kTypedExtended, 0x86}},
      {"keypad 6, Num Lock off", SDLK_KP_6, KMOD_NONE, {Kind::kTypedExtended, 0x4D}},
      {"keypad 6, Num Lock on", SDLK_KP_6, KMOD_NUM, {}},
      {"keypad . , Num Lock off", SDLK_KP_PERIOD, KMOD_NONE, {Kind::kTypedExtended, 0x53}},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, {Kind::kBuffered, 1}},
      {"Ctrl+Z", SDLK_z, KMOD_RCTRL, {Kind::kBuffered, 26}},
      {"Ctrl+Alt+A", SDLK_a, KMOD_LCTRL | KMOD_LALT, {}},
      {"A alone (text input brings it)", SDLK_a, KMOD_NONE, {}},
      {"Pause", SDLK_PAUSE, KMOD_NONE, {}},
      {"Ctrl+Pause", SDLK_PAUSE, KMOD_LCTRL, {Kind::kBreak}},
      {"Ctrl and the Pause key's scan code", SDLK_UNKNOWN, KMOD_LCTRL, {Kind::kBreak}, SDL_SCANCODE_PAUSE},
      {"Shift", SDLK_LSHIFT, KMOD_LSHIFT, {}},
  };
  for (const Case& c : cases) {
    // All rows share the two checks below, so a failure needs the row's name to be traced.
    SCOPED_TRACE(c.what);
    WindowKey key = host::MapWindowKey(c.sym, c.mod, c.scancode);
    EXPECT_EQ(key.kind, c.key.kind);
    // Compared for rows without a code too, so a toggle or a break must leave the code at its
    // default.
    EXPECT_EQ(key.code, c.key.code);
  }
}

}  // namespace
