// Pieces of the host backend shared between its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/common/text_screen.h"

namespace host {

// Start-up: the terminal (raw mode when stdin is one, restored on every way
// out), signal handlers. Call once before the program.
void Start();

// Terminal (terminal_posix.cpp, terminal_win32.cpp).
void TerminalStart();
void TerminalRestore();  // async-signal-safe
// Queued for standard output, never waiting for its reader
// (output_queue.h).
void TerminalWrite(const char* bytes, size_t length);
// Waits up to the time given for the queued output to be written; answers
// whether all of it was.
bool TerminalDrainOutput(int milliseconds);
bool StdoutIsTerminal();
bool StdinIsTerminal();
// Reads what stdin has ready without waiting and turns it into keys;
// answers whether anything was read, or stdin ended (or was found absent)
// at this call: the end is told once.
bool TerminalPollKeys();
void TerminalFlushKeys();
// stdin while it can still bring keys (-1 once it has ended).
int TerminalInputFd();
// Waits until the window's connection, stdin or a wake-up descriptor (each
// when not -1) has something to read, a signal arrives, or the time is up.
void WaitForReadable(int windowFd, int terminalFd, int wakeFd, int64_t nanoseconds);
// Keys read from stdin that wait for room in the keyboard buffer.
bool TerminalKeysWaiting();
// Standard input has ended and every key read from it has been handed on.
bool TerminalInputEnded();
// A SIGINT or SIGTERM arrived since the last call.
bool TakeBreakSignal();
// A SIGINT or SIGTERM arrived at some time in the run.
bool BreakSignalArrived();
// One arrived that TakeBreakSignal has not yet answered.
bool BreakSignalPending();

// The text console (console.cpp): the text screen of mode 3 and the font it
// is drawn in (256 glyphs of 8 x 16, set by the entry point).
void SetTextFont(const uint8_t* font);
const uint8_t* TextFont();
const textscreen::Screen& TextScreen();
// Opens the window the first time the console is used (once: when there is
// no display, the console stays on standard output).
void UseWindow();

// Window (window.cpp).
bool OpenDisplay();
void CloseDisplay();
// A window is open on a display someone can type into (SDL's dummy and
// offscreen drivers have no keyboard).
bool WindowTakesKeys();
// The user closed the window (which the program took as a Ctrl-Break).
bool WindowClosedByUser();
// Handles the window's pending events: mouse, keys, host keys, closing;
// answers whether there were any.
bool PumpWindowEvents();
// Shows the screen of the current mode when it changed since the last
// present (or the window needs a redraw): in graphics, video memory through
// the DAC; in text mode, the text screen with its blinking cursor. Answers
// whether the screen changed (a blink of the cursor alone does not count).
bool PresentIfChanged();
// A window is open.
bool WindowOpen();
// The window shows text mode, whose cursor blinks with the frames; and
// whether the cursor is in its shown phase at the current frame.
bool TextCursorBlinks();
bool TextCursorShown();
// The cursor's blink begins again at the current frame, in its shown phase
// (the clock rests with the cursor shown).
void RestartCursorBlink();
// The connection the window's events arrive on, when the process can poll
// it (X11), else -1.
int WindowEventFd();
// Events that have arrived for the window and wait to be handled.
bool WindowEventsQueued();
// Waits up to the time given for an event for the window.
void WaitForWindowEvent(int milliseconds);
// A button press the program has not yet read.
bool WindowPressUnseen();
// Log lines on stderr (what the window draws with).
void SetVerbose(bool on);
// The program set the driver's position: the host pointer is moved there
// at FollowPendingPosition (each frame's end), once for all of the frame's.
void FollowDriverPosition();
void FollowPendingPosition();
// The console's bell: a short beep when the sound card is open, else the
// window asks for attention.
void Bell();
// The end of a run: the last screen stays in the window until a key (in the
// window or the terminal), a click, closing the window or a signal.
void WaitForDismissal();
void SetWindowTitle(const char* title);
// The pointer is held in the window (window_pointer.cpp).
bool PointerHeld();

// The host's own keys (host_keys.cpp): Ctrl+Shift+C and Ctrl+Insert copy
// the text on screen, Ctrl+F5 writes a screenshot and Ctrl+F6 starts and
// stops a recording of the music into $XDG_DATA_HOME/quillmar/captures;
// answers whether the key was one of them (the program never sees it; a
// key held down acts once).
bool HandleHostKey(int32_t sym, uint16_t mod, bool repeat);
// The title tells the view ("Quillmar - Coding - page 2 of 2"), or for two
// seconds what a host key did. Called with every present.
void UpdateWindowTitle();
// A recording still running is finished (the end of the program); one
// that could not be written whole is removed.
void StopCaptures();
// The last screen waits for a key: the title says so, and why the sound card
// could not be opened when it could not (where no one reads standard error).
void TitleAwaitsDismissal();

// The system's side of the host (system_posix.cpp, system_win32.cpp).
// The per-user captures folder, made if missing ("" when it cannot be):
// $XDG_DATA_HOME/quillmar/captures (~/.local/share/quillmar/captures), on
// Windows the user's Pictures\Quillmar.
std::string CapturesFolder();
// Creates path exclusively (never through a link) for writing; null when it
// cannot, with taken set when the name was there already.
FILE* CreateCaptureFile(const std::string& path, bool& taken);
bool CaptureNameTaken(const std::string& path);
void RemoveCapture(const std::string& path);
// The sample issue installed with the reader (where the program's folder
// holds none of its own): beside the executable, else where the build was
// configured to install it.
std::string InstalledIssueFolder();
// The scale the system applies to what programs draw, in percent of the
// screen's pixels: on Windows the screen's (the reader declares itself aware
// of it, so that its window is drawn in device pixels, never stretched); 100
// on X11, whose windows are in device pixels.
int ScreenScalePercent();
// The text of --help: the options this edition has and where it finds the
// issue (on Windows unwrapped, for a message box to lay out).
std::string UsageText();
// Shows the text of --help or --version, or a command line's error, where
// the user who started the reader sees it: on stdout (stderr for an error),
// or a message box when the reader was started with neither.
void ShowMessage(const std::string& text, bool error);
// Ctrl+Break pressed in the window is the program's Ctrl-Break: SDL gives
// it as Ctrl+Pause on POSIX (window_keys.cpp), on Windows as a key SDL may
// take for Num Lock, which the window's messages tell apart (once the
// video is up, before the window opens).
void WatchWindowBreakKey();
// The last step before the process ends with the program's code: nothing on
// POSIX (the display closes the window with the connection); on Windows
// SDL is shut down, the window and the sound device closed in order, before
// the process takes its threads down.
void BeforeProcessEnd();
// Whether a descriptor has data to read now, without waiting (true on
// Windows, where the window's events come through no descriptor).
bool ReadableNow(int fd);

// Sound (sound_kit_host.cpp): a short beep mixed into the open sound card's
// output; false when no card is open.
bool SoundBeep();
// A sound card is open: its music can be recorded.
bool SoundCardOpen();
// Why the last card could not be opened ("no sound device: " and the
// system's reason; empty when it was).
std::string SoundCardFailure();
// The card's sound from now on into a WAV file (its header first, its
// sizes written when the recording stops, which closes the file); false
// when no card is open.
bool SoundStartRecording(FILE* file);
bool SoundRecording();
// A write of the recording failed: nothing more is written to it.
bool SoundRecordingFailed();
// Answers whether the whole file was written.
bool SoundStopRecording();
// A fixed scale for the window, for proofs and tests (0: fit the desktop).
void SetWindowScale(int scale);

// Takes in what the host has for the program: window events, terminal
// keys, a SIGINT or SIGTERM as Ctrl-Break (host.cpp).
void PumpInput();

// Frame clock (frame_clock.cpp).
// Ends a displayed frame: sleeps until the next 60 Hz beat, or, after a run
// of frames that changed nothing on the screen and received no input,
// waits until input arrives (at most a second).
void EndFrame(bool frameChanged);
// Input arrived for the program (a window event, a key, a signal).
void NoteInputArrived();
// Blocks until the window or stdin has something, a signal arrives, or the
// time is up.
void WaitForHostInput(int milliseconds);
// In text mode the window's cursor blinks with the frames, for three
// seconds after the screen last changed or input last arrived; then the
// clock rests with the cursor shown.
constexpr int kBlinkFramesBeforeRest = 180;

// Timings (timing.cpp), written to a file under --timing FILE: one line per
// moment, "<what> <CLOCK_MONOTONIC nanoseconds>" (a present adds the
// number of pixels that changed).
void TimingStart(const char* path);
void TimingEvent(const char* what);
void TimingInput();  // input arrived (noted once until the next present)
bool TimingOn();
void TimingPresent(uint32_t changedPixels);  // a frame was presented
void TimingWait();                           // the clock stops until input arrives
// Takes the host's own options (--timing FILE, --verbose) out of argv.
void TakeHostOptions(int& argc, char** argv);

}  // namespace host
