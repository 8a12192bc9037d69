// The host's files: POSIX files in the current directory, as they are.
#include "platform/common/posix_files.h"
#include "platform/dos.h"

// Hands each call's arguments unchanged to the posixfiles function of the same name and returns
// its code as it comes. No state is kept here: handle numbers, error codes and the handle and got
// references are all filled in by that layer, so a change in behaviour for this backend alone
// belongs in these wrappers.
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
