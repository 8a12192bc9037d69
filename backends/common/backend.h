// What a backend defines. A backend (a folder under platform/ and its own
// library target) binds at link time: it defines every function declared
// here exactly once, and the text console of pc/dos.h. There are no
// hooks to set; a missing function is a link error. docs/ARCHITECTURE.md.
#pragma once

namespace soundkit {
class Kit;
}  // namespace soundkit

namespace pc {

// The clock: one displayed frame passes.
void PcFrameBoundary();
// Mode 101h is being set: answers whether the display can show it (false:
// the mode set fails).
bool PcOpenDisplay();
// The program has set the mouse driver's position (function 4), so that a
// backend can move its own pointer to match.
void PcMousePositionSet();

}  // namespace pc

namespace soundkit {

// The one sound kit of the program, made over the backend's own output
// device; the sound kit's operations (pc/sound_kit.h, defined in
// sound_kit_api.cpp) go to it. A backend with a sound kit of its own (the
// browser's) defines the SoundKit* calls of pc/sound_kit.h instead and
// links neither sound_kit.cpp nor sound_kit_api.cpp.
Kit& TheKit();

}  // namespace soundkit
