#include "backends/common/pointer_actions.h"

#include "backends/common/backend.h"
#include "backends/common/pc.h"
#include "backends/common/text_record.h"

namespace pc {

namespace {

enum class Action : uint8_t { kNext, kPrevious, kFirst, kLast, kRowUp, kRowDown, kLeftClick, kRightClick };

constexpr int kQueueSize = 32;
constexpr int32_t kFarBeyond = 1 << 20;  // a driver position the clamp always brings to a range end
constexpr int kRowPixels = 16;

struct State {
  Action queue[kQueueSize];
  int head = 0, count = 0;
  bool active = false;  // the action at the head of the line is under way
  Action current = Action::kNext;
  uint32_t readsAtStep = 0;  // the driver's button-read count when the step began
  uint32_t textAtStep = 0;   // the text record's generation then
  uint16_t homeX = 0, homeY = 0;
  uint16_t clickButtons = 0;
};

State state;

// A program in graphics mode with a mouse handler installed reads the
// mouse: the keys act through it. Any other time they are only keys.
bool PointerInUse() { return machine.graphics && machine.mouse && mouse.handler != nullptr && (mouse.mask & 1); }

bool Forward(Action a) { return a == Action::kNext || a == Action::kLast; }

// The view says that pushing towards a side turns nothing more.
bool AtEnd(Action a) {
  const View& v = CurrentView();
  if (v.kind != View::kPage) return true;
  return Forward(a) ? v.page >= v.pages : v.page <= 1;
}

// The driver's position moved by a key; the backend's own pointer follows,
// as it does when the program sets the position, so that the next real
// movement starts from there.
void MoveTo(int32_t x, int32_t y) {
  MouseMoveTo(x, y);
  PcMousePositionSet();
}

void Push(Action a) {
  state.readsAtStep = mouse.buttonReads;
  state.textAtStep = TextRecordGeneration();
  MoveTo(Forward(a) ? kFarBeyond : -kFarBeyond, mouse.y);
}

// Starts the actions in line until one takes time.
void StartNext() {
  while (!state.active && state.count > 0) {
    Action a = state.queue[state.head];
    state.head = (state.head + 1) % kQueueSize;
    state.count--;
    switch (a) {
      case Action::kRowUp: MoveTo(mouse.x, mouse.y - kRowPixels); break;
      case Action::kRowDown: MoveTo(mouse.x, mouse.y + kRowPixels); break;
      case Action::kLeftClick:
      case Action::kRightClick:
        state.clickButtons = a == Action::kLeftClick ? 1 : 2;
        state.readsAtStep = mouse.buttonReads;
        state.current = a;
        state.active = true;
        break;
      case Action::kFirst:
      case Action::kLast:
        if (AtEnd(a)) break;
        [[fallthrough]];
      case Action::kNext:
      case Action::kPrevious:
        state.homeX = mouse.x;
        state.homeY = mouse.y;
        state.current = a;
        state.active = true;
        Push(a);
        break;
    }
  }
}

void Queue(Action a) {
  if (state.count >= kQueueSize) return;  // a full line drops the key, as the keyboard buffer does
  state.queue[(state.head + state.count) % kQueueSize] = a;
  state.count++;
  StartNext();
}

}  // namespace

void TypeKey(uint8_t character) {
  if (PointerInUse()) {
    switch (character) {
      case ' ': return Queue(Action::kNext);
      case 13: return Queue(Action::kLeftClick);
      case 27:
      case 8: return Queue(Action::kRightClick);
      default: break;
    }
  }
  KeyPush(character);
}

void TypeExtendedKey(uint8_t scanCode) {
  if (PointerInUse()) {
    switch (scanCode) {
      case 0x4D:  // Right
      case 0x51:  // Page Down
        return Queue(Action::kNext);
      case 0x4B:  // Left
      case 0x49:  // Page Up
        return Queue(Action::kPrevious);
      case 0x47: return Queue(Action::kFirst);    // Home
      case 0x4F: return Queue(Action::kLast);     // End
      case 0x48: return Queue(Action::kRowUp);    // Up
      case 0x50: return Queue(Action::kRowDown);  // Down
      default: break;
    }
  }
  KeyPushExtended(scanCode);
}

void TurnWheel(int steps) {
  if (!PointerInUse()) return;
  for (int i = 0; i < steps && i < kQueueSize; i++) Queue(Action::kNext);
  for (int i = 0; i > steps && i > -kQueueSize; i--) Queue(Action::kPrevious);
}

void PointerActionsAtButtonRead() {
  if (!state.active) return;
  uint32_t reads = mouse.buttonReads - state.readsAtStep;
  if (state.current == Action::kLeftClick || state.current == Action::kRightClick) {
    // Held until one read has seen it.
    if (reads < 1) return;
    state.clickButtons = 0;
  } else {
    // Pushed for one pass of the program's loop: the read that follows the
    // push, and the pass after it, see the pointer at the edge.
    if (reads < 2) return;
    bool turned = TextRecordGeneration() != state.textAtStep;
    if ((state.current == Action::kFirst || state.current == Action::kLast) && turned && !AtEnd(state.current)) {
      Push(state.current);
      return;
    }
    MoveTo(state.homeX, state.homeY);
  }
  state.active = false;
  StartNext();
}

uint16_t PointerActionButtons() { return state.clickButtons; }

bool PointerActionsBusy() { return state.active || state.count > 0; }

void ResetPointerActions() { state = State{}; }

}  // namespace pc
