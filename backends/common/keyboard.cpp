// The BIOS keyboard buffer: 64 bytes in a ring, an extended key as 0 and its
// scan code; a key that does not fit is dropped, as the BIOS does.
#include "backends/common/devices.h"
#include "backends/common/pc.h"

namespace pc {

bool breakPending = false;

namespace {

constexpr int kKeyBufferSize = 64;

struct KeyBuffer {
  uint8_t bytes[kKeyBufferSize] = {};
  int head = 0;
  int count = 0;
};
KeyBuffer keys;

}  // namespace

void ResetKeyboard() {
  keys.head = keys.count = 0;
  breakPending = false;
}

void KeyPush(uint8_t character) {
  if (keys.count >= kKeyBufferSize) return;  // a full buffer drops the key, as the BIOS does
  keys.bytes[(keys.head + keys.count) % kKeyBufferSize] = character;
  keys.count++;
}

void KeyPushExtended(uint8_t scanCode) {
  if (keys.count + 2 > kKeyBufferSize) return;
  KeyPush(0);
  KeyPush(scanCode);
}

bool KeyAvailable() { return keys.count > 0; }

uint8_t KeyPop() {
  if (keys.count == 0) return 0;
  uint8_t c = keys.bytes[keys.head];
  keys.head = (keys.head + 1) % kKeyBufferSize;
  keys.count--;
  return c;
}

void KeyFlush() { keys.head = keys.count = 0; }

}  // namespace pc
