// The fatal stop: text mode, the message with a bell, the exit code. It
// lives in the lowest layer of the logic, beside the run-time error stop
// (program/content/file_io.h), so that the video set-up and the screen cache may
// call it as well as the start-up.
#pragma once
#include <cstdint>
#include "program/content/counted_string.h"

// True while the graphics screen is up (from the mode set of the start-up to
// the text mode of the shutdown or of a stop).
extern bool GraphicsScreenUp;
// Part of ResetContentState.
void ResetFatalState();

[[noreturn]] void FatalError(const CountedString& message, uint8_t exitCode);
