// The DOS file calls bound to the system's files as they are (disk_files.h), for a
// backend that adds nothing to them (the host, the browser). It is not part
// of qm_backend_common: a backend with files of its own (the simulated PC:
// backends/sim/sim_files.cpp) defines these calls itself.
#include "backends/common/dos_files.h"

#include "backends/common/disk_files.h"
#include "pc/dos.h"

namespace {

pc::FailedFileCall lastFailure;

uint16_t Noted(const char* call, const char* name, uint16_t code) {
  lastFailure = code != 0 ? pc::FailedFileCall{call, name, code} : pc::FailedFileCall{};
  return code;
}

}  // namespace

const pc::FailedFileCall& pc::LastFailedFileCall() { return lastFailure; }

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  return Noted("open", name, diskfiles::DosOpen(name, mode, handle));
}
uint16_t DosCreate(const char* name, uint16_t& handle) {
  return Noted("create", name, diskfiles::DosCreate(name, handle));
}
uint16_t DosDelete(const char* name) { return Noted("delete", name, diskfiles::DosDelete(name)); }
uint16_t DosRename(const char* from, const char* to) { return Noted("rename", from, diskfiles::DosRename(from, to)); }
bool DosIssueReplaced() { return diskfiles::TakeIssueReplaced(); }
