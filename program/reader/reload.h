// A live preview: when the platform has replaced the issue's files (its
// editor saved a change and it was rebuilt), the layout, the index and the
// picture are read again and every view on screen is drawn anew where it
// was. On a PC the files never change under the program.
#pragma once
#include <cstdint>

// Counts the reloads of this run; each view notes the value it was drawn
// with and draws itself again when it changed.
extern uint16_t IssueGeneration;
// Part of ResetReaderState.
void ResetReloadState();

// When the platform says the files were replaced: reads the layout, the
// index and the picture (into video memory and the screen cache, with its
// palette) again, counts the generation on and answers true.
bool ReloadIssueIfReplaced();
