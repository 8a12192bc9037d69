// The display's 60 Hz frame clock, and the wait that replaces it while
// nothing happens: once the program has gone round its input loop without
// changing anything on the screen, and nothing arrived for it, the next
// frame begins only when input arrives (or after a second). The program's
// loops still poll once a frame; they are only not woken to find again what
// they found before. Frames in which anything changes (fades, the pointer,
// a page) keep the 60 Hz beat.
#include <chrono>
#include <thread>

#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "backends/common/text_record.h"
#include "backends/host/host_internal.h"
#include "backends/host/watch.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
// Frames that changed nothing and received nothing before the clock stops:
// enough for every loop of the program to have passed its last step that
// draws without new input. A frame that the program's input polls let pass
// is a whole pass of a loop that polls (a page's) finding nothing; loops
// paced by the retrace (the menus') wait once a pass, and the first pass
// after a fade's end draws the highlight, so there it takes two.
constexpr int kQuietPollFramesBeforeWait = 1;
constexpr int kQuietFramesBeforeWait = 2;
constexpr int kWaitMilliseconds = 1000;

Clock::time_point nextFrame{};
int quietFrames = 0;
bool endedEarly = false;  // a frame of this beat ended early for input
bool inputArrived = false;

// Sleeps until the next 60 Hz beat; a caller that fell behind by more than
// a frame starts a new beat from now rather than catching up. Input that
// arrives for the window meanwhile is taken in at once, as the PC's mouse
// and keyboard interrupts would while the program waits: the pointer
// handler draws the pointer and the screen shows it without waiting for
// the beat. The program itself sees the input at its next poll, after the
// beat, as before. A frame that the program's input polls let pass (no
// retrace wait paces them) ends there instead, once a beat, so that a loop
// that polls reacts at once; the beat itself stays where it was.
void SleepUntilNextFrame() {
  Clock::time_point now = Clock::now();
  if (nextFrame.time_since_epoch().count() == 0 || now > nextFrame + kFramePeriod) nextFrame = now;
  nextFrame += kFramePeriod;
  int windowFd = WindowEventFd();
  if (windowFd < 0) {
    std::this_thread::sleep_until(nextFrame);
    return;
  }
  for (;;) {
    if (WindowEventsQueued()) {
      PumpInput();
      PresentIfChanged();
      if (pc::machine.pollFrame && !endedEarly) {
        endedEarly = true;
        nextFrame -= kFramePeriod;
        return;
      }
    }
    now = Clock::now();
    if (now >= nextFrame) {
      endedEarly = false;
      return;
    }
    WaitForReadable(windowFd, -1, -1, std::chrono::duration_cast<std::chrono::nanoseconds>(nextFrame - now).count());
  }
}

// Input the program has not yet taken in: keys in the keyboard buffer or
// waiting for room in it, a press it has not yet seen.
// A key's pointer action under way, or a screen the text mirror has still to
// write once it has settled, keep the frames going too.
bool InputPending() {
  return pc::KeyAvailable() || TerminalKeysWaiting() || WindowPressUnseen() || pc::breakPending ||
         pc::PointerActionsBusy() || pc::TextMirrorUnsettled();
}

}  // namespace

// Where the window's events come through a connection this process can
// watch (X11), one poll covers them all; elsewhere SDL waits for the window
// alone, in short steps so that stdin is looked at too.
void WaitForHostInput(int milliseconds) {
  if (WindowEventsQueued() || BreakSignalPending()) return;
  int windowFd = WindowEventFd();
  int terminalFd = TerminalInputFd();
  if (WindowOpen() && windowFd < 0) {
    WaitForWindowEvent(terminalFd >= 0 ? 50 : milliseconds);
    return;
  }
  // A live preview's rebuild is ready: the program's next poll takes it.
  WaitForReadable(windowFd, terminalFd, WatchWakeFd(), static_cast<int64_t>(milliseconds) * 1'000'000);
  DrainWatchWake();
}

void NoteInputArrived() {
  inputArrived = true;
  TimingInput();
}

void EndFrame(bool frameChanged) {
  bool quiet = !frameChanged && !inputArrived && !InputPending();
  inputArrived = false;
  quietFrames = quiet ? quietFrames + 1 : 0;
  int needed = pc::machine.pollFrame ? kQuietPollFramesBeforeWait : kQuietFramesBeforeWait;
  bool mayWait = quiet && quietFrames >= needed &&
                 (!TextCursorBlinks() || (quietFrames >= kBlinkFramesBeforeRest && TextCursorShown()));
  if (!mayWait) {
    SleepUntilNextFrame();
    return;
  }
  TimingWait();
  WaitForHostInput(kWaitMilliseconds);
  // The frame that ends the wait begins a new beat, and the cursor's blink
  // goes on from where it rested.
  nextFrame = Clock::now();
  RestartCursorBlink();
}

}  // namespace host
