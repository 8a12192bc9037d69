// The simulated PC's files: the system's files in the current directory, and a
// read-only directory as a machine option. While sim::readOnlyDirectory is
// set, opens for writing, creates, renames and deletes answer 5 (access
// denied) and are traced like the calls themselves.
#include "backends/common/pc.h"
#include "backends/common/disk_files.h"
#include "pc/dos.h"
#include "backends/sim/sim_devices.h"

namespace sim {
bool readOnlyDirectory = false;
}  // namespace sim

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  if (sim::readOnlyDirectory && mode != kDosRead) {
    handle = 0;
    pc::Trace("DosOpen %s -> 5", name);
    return 5;
  }
  return diskfiles::DosOpen(name, mode, handle);
}

uint16_t DosCreate(const char* name, uint16_t& handle) {
  if (sim::readOnlyDirectory) {
    handle = 0;
    pc::Trace("DosCreate %s -> 5", name);
    return 5;
  }
  return diskfiles::DosCreate(name, handle);
}

uint16_t DosDelete(const char* name) {
  if (sim::readOnlyDirectory) {
    pc::Trace("DosDelete %s -> 5", name);
    return 5;
  }
  return diskfiles::DosDelete(name);
}

uint16_t DosRename(const char* from, const char* to) {
  if (sim::readOnlyDirectory) {
    pc::Trace("DosRename %s %s -> 5", from, to);
    return 5;
  }
  return diskfiles::DosRename(from, to);
}

bool DosIssueReplaced() { return diskfiles::TakeIssueReplaced(); }
