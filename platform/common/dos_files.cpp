// The DOS file calls bound to the shared POSIX files as they are, for a
// backend that adds nothing to them (the host, the browser). It is not part
// of qm_platform_common: a backend with files of its own (the simulated PC:
// platform/sim/sim_files.cpp) defines these calls itself.
#include "platform/common/posix_files.h"
#include "platform/dos.h"

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  return posixfiles::DosOpen(name, mode, handle);
}
uint16_t DosCreate(const char* name, uint16_t& handle) { return posixfiles::DosCreate(name, handle); }
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  return posixfiles::DosRead(handle, buffer, count, got);
}
uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count) {
  return posixfiles::DosWrite(handle, buffer, count);
}
uint16_t DosSeek(uint16_t handle, uint32_t position) { return posixfiles::DosSeek(handle, position); }
uint16_t DosClose(uint16_t handle) { return posixfiles::DosClose(handle); }
uint16_t DosDelete(const char* name) { return posixfiles::DosDelete(name); }
uint16_t DosRename(const char* from, const char* to) { return posixfiles::DosRename(from, to); }
