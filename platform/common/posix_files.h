// The DOS file calls of platform/dos.h over POSIX files in the current
// directory (the menu file in the run's folder: run_files.h). A backend
// binds the DOS file calls by defining them; one that keeps POSIX files
// passes each on to the function of the same name here.
#pragma once
#include <cstdint>

#include "platform/dos.h"

namespace posixfiles {

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle);
uint16_t DosCreate(const char* name, uint16_t& handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count);
uint16_t DosSeek(uint16_t handle, uint32_t position);
uint16_t DosClose(uint16_t handle);
uint16_t DosDelete(const char* name);
uint16_t DosRename(const char* from, const char* to);

}  // namespace posixfiles
