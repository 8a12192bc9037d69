// The DOS file calls bound to the shared POSIX files as they are, for a
// backend that adds nothing to them (the host, the browser). It is not part
// of qm_backend_common: a backend with files of its own (the simulated PC:
// backends/sim/sim_files.cpp) defines these calls itself.
#include "backends/common/dos_files.h"

#include "backends/common/posix_files.h"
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
  return Noted("open", name, posixfiles::DosOpen(name, mode, handle));
}
uint16_t DosCreate(const char* name, uint16_t& handle) {
  return Noted("create", name, posixfiles::DosCreate(name, handle));
}
uint16_t DosDelete(const char* name) { return Noted("delete", name, posixfiles::DosDelete(name)); }
uint16_t DosRename(const char* from, const char* to) { return Noted("rename", from, posixfiles::DosRename(from, to)); }
bool DosIssueReplaced() { return posixfiles::TakeIssueReplaced(); }
