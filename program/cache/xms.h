// The extended-memory interface over the XMS driver.
#pragma once
#include <cstdint>
#include "pc/xms_driver.h"

extern bool XmsAvailable;
extern uint8_t XmsLastError;
extern XmsEntryPoint XmsEntry;
// Part of ResetCacheState.
void ResetXmsState();

// A real-mode address: segment in the high word, offset in the low word.
constexpr uint32_t RealAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

bool XmsPresent();
void XmsInitialise();
uint16_t XmsAllocate(uint16_t kilobytes);
void XmsFree(uint16_t handle);
void XmsCopyToBlock(uint32_t source, uint16_t handle, int32_t length);
void XmsCopyFromBlock(uint16_t handle, uint32_t destination, int32_t length);
