// Pieces of the web backend shared between its files, and the browser's
// side of it (web_library.js).
#pragma once
#include <cstdint>

extern "C" {
void web_next_frame(int idle);
double web_now_ms();
void web_present(const uint8_t* pixels, int width, int height, int top);
int web_take_event(void* event);
void web_show_text(const char* text, int kind);
void web_set_title(const char* title);
int web_sound_open(int rate, int bits, int channels, int periodFrames);
void web_sound_close();
int web_sound_load(const uint8_t* bytes, int length, int32_t* channels);
void web_sound_command(const char* command, int value);
}

namespace web {

// One input event as the page queues it.
enum EventKind : int32_t {
  kKeyDown = 1,
  kPointerAt = 2,
  kPointerMoved = 3,
  kButtonDown = 4,
  kButtonUp = 5,
  kWheel = 6,  // x: steps, positive towards the user
};
// What web_show_text shows: the screen's text, the item now highlighted, or
// the rows of the screen's text for the reading view: the view's kind
// ("menu", "article" or "screen") on the first line, then one line a row:
// its number, a tab, 1 when a press on it may choose an item (else 0), a
// tab and its text.
enum TextKind : int { kScreenText = 0, kHighlightText = 1, kScreenRows = 2 };
enum Modifier : int32_t { kShift = 1, kCtrl = 2, kAlt = 4, kNumLock = 8 };
struct InputEvent {
  int32_t kind;
  int32_t x,
      y;  // kPointerAt: the canvas pixel; kPointerMoved: mickeys; buttons: the button bits in x; kWheel: steps in x
  int32_t modifiers;
  char key[24];  // kKeyDown: the browser's key name (KeyboardEvent.key)
};

// Takes what the page queued: keys into the keyboard buffer, the pointer
// into the mouse driver.
void PumpInput();
// A key as the browser names it, with its modifiers, to the keys as pointer
// actions (or the keyboard buffer), or Ctrl-Break.
void PressKey(const char* key, int32_t modifiers);

// Frames that passed with nothing presented and no input taken.
extern uint32_t quietFrames;

// Shows video memory through the DAC, or the text screen, when it changed
// since the last present.
void PresentIfChanged();

}  // namespace web
