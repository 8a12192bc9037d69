/*
 * Turns an SDL key press into the code a PC program would receive, keeping no state between calls.
 * MapWindowKey is a chain in which the first match wins: the window's own combinations, then
 * Pause, the keys with a fixed character, the cursor and function keys through PcKeyFor, and last
 * Ctrl with a letter. IsModifier stands apart and only classifies a key.
 */
#include "backends/host/window_keys.h"

namespace host {

std::optional<pc::PcKey> PcKeyFor(SDL_Keycode key, bool numLock) {
  using pc::PcKey;
  switch (key) {
    case SDLK_UP: return PcKey::kUp;
    case SDLK_DOWN: return PcKey::kDown;
    case SDLK_LEFT: return PcKey::kLeft;
    case SDLK_RIGHT: return PcKey::kRight;
    case SDLK_PAGEUP: return PcKey::kPageUp;
    case SDLK_PAGEDOWN: return PcKey::kPageDown;
    case SDLK_HOME: return PcKey::kHome;
    case SDLK_END: return PcKey::kEnd;
    case SDLK_INSERT: return PcKey::kInsert;
    case SDLK_DELETE: return PcKey::kDelete;
    case SDLK_F1: return PcKey::kF1;
    case SDLK_F2: return PcKey::kF2;
    case SDLK_F3: return PcKey::kF3;
    case SDLK_F4: return PcKey::kF4;
    case SDLK_F5: return PcKey::kF5;
    case SDLK_F6: return PcKey::kF6;
    case SDLK_F7: return PcKey::kF7;
    case SDLK_F8: return PcKey::kF8;
    case SDLK_F9: return PcKey::kF9;
    case SDLK_F10: return PcKey::kF10;
    case SDLK_F11: return PcKey::kF11;
    case SDLK_F12: return PcKey::kF12;
    default: break;
  }
  // With Num Lock on these keys stand for digits and the decimal point, so they give no PC key.
  if (!numLock) {  // the keypad's cursor keys
    switch (key) {
      case SDLK_KP_8: return PcKey::kUp;
      case SDLK_KP_2: return PcKey::kDown;
      case SDLK_KP_4: return PcKey::kLeft;
      case SDLK_KP_6: return PcKey::kRight;
      case SDLK_KP_9: return PcKey::kPageUp;
      case SDLK_KP_3: return PcKey::kPageDown;
      case SDLK_KP_7: return PcKey::kHome;
      case SDLK_KP_1: return PcKey::kEnd;
      case SDLK_KP_0: return PcKey::kInsert;
      case SDLK_KP_PERIOD: return PcKey::kDelete;
      default: break;
    }
  }
  return std::nullopt;
}

WindowKey MapWindowKey(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode) {
  using Kind = WindowKey::Kind;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool alt = (mod & KMOD_ALT) != 0;
  bool shift = (mod & KMOD_SHIFT) != 0;
  // This test and the next must come before the switch and PcKeyFor, which would turn them into a
  // plain Enter and a plain F10.
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) return {Kind::kToggleFullscreen};
  if (sym == SDLK_F10 && ctrl) return {Kind::kTogglePointerFree};
  // The scan code is tested as well as the symbol, so the physical key counts even when its symbol
  // differs.
  if (scancode == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE) return {ctrl ? Kind::kBreak : Kind::kNone};
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {Kind::kTyped, static_cast<uint8_t>(ctrl ? 10 : 13)};
    case SDLK_ESCAPE: return {Kind::kTyped, 27};
    case SDLK_BACKSPACE: return {Kind::kTyped, static_cast<uint8_t>(ctrl ? 127 : 8)};
    // Shift+Tab has no character of its own, so it goes in as scan code 0Fh.
    case SDLK_TAB: return shift ? WindowKey{Kind::kBufferedExtended, 0x0F} : WindowKey{Kind::kBuffered, 9};
    default: break;
  }
  // Of the modifiers only Num Lock matters here: Shift+F1 gives the same code as F1.
  if (std::optional<pc::PcKey> pcKey = PcKeyFor(sym, (mod & KMOD_NUM) != 0))
    return {Kind::kTypedExtended, pc::PcKeyScanCode(*pcKey)};
  // Ctrl+letter: the control characters 1 to 26 (text input does not carry
  // them).
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) return {Kind::kBuffered, static_cast<uint8_t>(sym - SDLK_a + 1)};
  // Plain letters and digits end here, as kNone.
  return {};
}

bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR: return true;
    default: return false;
  }
}

}  // namespace host
