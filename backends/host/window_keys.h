// The keys pressed in the window as the PC's keyboard gives them: a pure
// mapping from SDL's key, its modifiers and its scan code onto what the
// window does with it (the host's own keys aside, which host_keys.cpp takes
// first). Apart from the window, so that the tests can run it without one.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "backends/common/pc_keys.h"

namespace host {

struct WindowKey {
  enum class Kind : uint8_t {
    kNone,               // the key gives the program nothing
    kToggleFullscreen,   // Alt+Enter
    kTogglePointerFree,  // Ctrl+F10: the pointer confined to the window or freed
    kBreak,              // Ctrl+Pause: Ctrl-Break
    kTyped,              // a character, through the pointer actions (pc::TypeKey)
    kTypedExtended,      // an extended key's scan code, through the pointer actions
    kBuffered,           // a character straight into the keyboard buffer
    kBufferedExtended,   // an extended code straight into the keyboard buffer
  };
  Kind kind = Kind::kNone;
  uint8_t code = 0;  // the character or the scan code
  bool operator==(const WindowKey&) const = default;
};

// What a key press means; a press that repeats does not toggle.
WindowKey MapWindowKey(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode);

// The PC key an SDL key stands for (the keypad's cursor keys with Num Lock
// off); none for a key that gives no extended code.
std::optional<pc::PcKey> PcKeyFor(SDL_Keycode key, bool numLock);

// Shift, Ctrl, Alt, the system keys and the locks: keys that end no wait.
bool IsModifier(SDL_Keycode key);

}  // namespace host
