// The PC's extended keys, shared by every backend: the keys that reach the
// keyboard buffer as an extended code (0, then the key's scan code), each
// key's scan code, and the standard name a browser gives it. A backend maps
// its own key identifiers onto PcKey; the codes live only here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum class PcKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The scan code the PC's keyboard gives after the 0 (F11 and F12 as the
// BIOS's enhanced keyboard reports them, 85h and 86h).
uint8_t PcKeyScanCode(PcKey key);

// The key a browser's KeyboardEvent.key names ("ArrowUp", "PageDown",
// "F11", ...); none for any other name.
std::optional<PcKey> PcKeyFromDomName(std::string_view name);

}  // namespace pc
