// The browser's keyboard and mouse for the program: keys as the PC's
// keyboard buffer gives them, the pointer as the mouse driver's positions.
#include <cstring>
#include <optional>

#include "backends/common/cp437.h"
#include "backends/common/held_buttons.h"
#include "backends/common/pc.h"
#include "backends/common/pc_keys.h"
#include "backends/common/pointer_actions.h"
#include "backends/web/web_internal.h"

namespace web {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int32_t kFarBeyond = 1 << 20;  // a driver position the clamp always brings to a range end

// A canvas pixel to the driver's position, the leftmost and rightmost
// columns and everything beyond them pushed to the ends of the driver's
// range, so that pushing against the canvas's edge reaches them at any size.
void PointerAt(int32_t px, int32_t py) {
  int32_t x = 4 * px;
  int32_t y = py;
  if (px <= 0) x = -kFarBeyond;
  if (px >= kWidth - 1) x = kFarBeyond;
  if (py < 0) y = -kFarBeyond;
  if (py >= kHeight) y = kFarBeyond;
  pc::MouseMoveTo(x, y);
}

}  // namespace

void PressKey(const char* key, int32_t modifiers) {
  bool ctrl = (modifiers & kCtrl) != 0;
  bool alt = (modifiers & kAlt) != 0;
  bool shift = (modifiers & kShift) != 0;
  if (std::strcmp(key, "Pause") == 0 || std::strcmp(key, "Cancel") == 0) {
    if (ctrl) pc::breakPending = true;
    return;
  }
  if (std::strcmp(key, "Enter") == 0) return pc::TypeKey(ctrl ? 10 : 13);
  if (std::strcmp(key, "Escape") == 0) return pc::TypeKey(27);
  if (std::strcmp(key, "Backspace") == 0) return pc::TypeKey(ctrl ? 127 : 8);
  if (std::strcmp(key, "Tab") == 0) return shift ? pc::KeyPushExtended(0x0F) : pc::KeyPush(9);
  if (std::optional<pc::PcKey> pcKey = pc::PcKeyFromDomName(key)) return pc::TypeExtendedKey(pc::PcKeyScanCode(*pcKey));
  // One character: its code page 437 byte; Ctrl+letter the control
  // characters 1 to 26.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(key);
  char32_t c = 0;
  size_t used = 0;
  size_t length = std::strlen(key);
  if (cp437::DecodeUtf8(p, length, c, used) != cp437::Utf8::kOk || used != length) return;
  if (ctrl && !alt) {
    if (c >= 'a' && c <= 'z') pc::TypeKey(static_cast<uint8_t>(c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') pc::TypeKey(static_cast<uint8_t>(c - 'A' + 1));
    return;
  }
  if (alt) return;
  int pcChar = cp437::FromUnicode(c);
  if (pcChar >= 0x20) pc::TypeKey(static_cast<uint8_t>(pcChar));
}

void PumpInput() {
  pc::ReleaseSeenPresses();
  InputEvent e;
  while (web_take_event(&e)) {
    quietFrames = 0;
    switch (e.kind) {
      case kKeyDown:
        e.key[sizeof e.key - 1] = 0;
        PressKey(e.key, e.modifiers);
        break;
      case kPointerAt: PointerAt(e.x, e.y); break;
      case kPointerMoved: pc::MouseMoveMickeys(e.x, e.y); break;
      case kButtonDown: {
        pc::HostButtonPressed(static_cast<uint16_t>(e.x & 7));
        break;
      }
      case kWheel: pc::TurnWheel(e.x); break;
      case kButtonUp: {
        pc::HostButtonReleased(static_cast<uint16_t>(e.x & 7));
        break;
      }
      default: break;
    }
  }
}

}  // namespace web
