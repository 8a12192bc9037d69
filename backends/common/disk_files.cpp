// The DOS file services over the system's files (disk_files.h), the same on
// every system: the handle table, the exclusive create under a work name,
// the rename into place at the close, the files left unfinished at the end,
// and the note of a replaced issue. The system's own calls are behind
// disk_system.h.
#include "backends/common/disk_files.h"

#include <atomic>
#include <mutex>
#include <string>

#include "backends/common/disk_system.h"
#include "backends/common/pc.h"
#include "backends/common/run_files.h"
#include "pc/dos.h"

namespace {

using pc::disksystem::SystemFile;

// Handles start at 5, as in DOS.
constexpr int kMaxHandles = 15;
constexpr uint16_t kFirstHandle = 5;
// How many fresh work names a create tries before it gives up.
constexpr int kCreateTries = 8;

struct OpenFile {
  bool open = false;
  SystemFile file = 0;
  // A file being written under a work name: its real name, where it goes
  // when it is closed ("" for a file opened as it is).
  std::string work, real;
};
OpenFile files[kMaxHandles];

OpenFile* Slot(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) return nullptr;
  OpenFile* slot = &files[handle - kFirstHandle];
  return slot->open ? slot : nullptr;
}

// Takes file into a free slot; a file that finds none is closed.
uint16_t Store(SystemFile file, uint16_t& handle, OpenFile*& slot) {
  for (int i = 0; i < kMaxHandles; i++) {
    if (files[i].open) continue;
    slot = &files[i];
    *slot = OpenFile{true, file, "", ""};
    handle = static_cast<uint16_t>(kFirstHandle + i);
    return 0;
  }
  pc::disksystem::Close(file);
  return 4;
}

}  // namespace

namespace diskfiles {

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle) {
  handle = 0;
  SystemFile file = 0;
  OpenFile* slot = nullptr;
  uint16_t code = pc::disksystem::OpenRegular(pc::RealName(name), mode, file);
  if (code == 0) code = Store(file, handle, slot);
  pc::Trace("DosOpen %s -> %u", name, code);
  return code;
}

uint16_t DosCreate(const char* name, uint16_t& handle) {
  handle = 0;
  const std::string real = pc::RealName(name);
  std::string work;
  SystemFile file = 0;
  uint16_t code = 0;
  for (int attempt = 0; attempt < kCreateTries; attempt++) {
    work = pc::WorkName(real);
    bool taken = false;
    code = pc::disksystem::CreateNew(work, file, taken);
    if (code == 0 || !taken) break;
  }
  OpenFile* slot = nullptr;
  if (code == 0) {
    code = Store(file, handle, slot);
    if (code == 0) {
      slot->work = work;
      slot->real = real;
    } else {
      pc::disksystem::Remove(work);
    }
  }
  pc::Trace("DosCreate %s -> %u", name, code);
  return code;
}

uint16_t DosDelete(const char* name) {
  uint16_t code = pc::disksystem::Remove(pc::RealName(name));
  pc::Trace("DosDelete %s -> %u", name, code);
  return code;
}

uint16_t DosRename(const char* from, const char* to) {
  uint16_t code = pc::disksystem::Rename(pc::RealName(from), pc::RealName(to));
  pc::Trace("DosRename %s %s -> %u", from, to, code);
  return code;
}

}  // namespace diskfiles

// The calls on an open handle are the same for every backend.
uint16_t DosRead(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  OpenFile* slot = Slot(handle);
  if (!slot) return 6;  // invalid handle
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    uint32_t n = 0;
    if (uint16_t code = pc::disksystem::ReadSome(slot->file, p + got, count - got, n)) return code;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint32_t count) {
  OpenFile* slot = Slot(handle);
  if (!slot) return 6;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    uint32_t n = 0;
    if (uint16_t code = pc::disksystem::WriteSome(slot->file, p + done, count - done, n)) return code;
    if (n == 0) return 101;  // the disk is full
    done += n;
  }
  return 0;
}

uint16_t DosSeek(uint16_t handle, uint32_t position) {
  OpenFile* slot = Slot(handle);
  pc::Trace("DosSeek %u %u", handle, position);
  if (!slot) return 6;
  return pc::disksystem::Seek(slot->file, position);
}

// A file written under a work name goes to its real name once it is
// closed whole; one that could not be closed or renamed is removed.
uint16_t DosClose(uint16_t handle) {
  OpenFile* slot = Slot(handle);
  pc::Trace("DosClose %u", handle);
  if (!slot) return 6;
  OpenFile closing = *slot;
  *slot = OpenFile{};
  uint16_t code = pc::disksystem::Close(closing.file);
  if (!closing.work.empty()) {
    if (code == 0) code = pc::disksystem::Rename(closing.work, closing.real);
    if (code != 0) pc::disksystem::Remove(closing.work);
  }
  return code;
}

void pc::DiscardUnfinishedFiles() {
  for (OpenFile& slot : files) {
    if (!slot.open || slot.work.empty()) continue;
    pc::disksystem::Close(slot.file);
    pc::disksystem::Remove(slot.work);
    slot = OpenFile{};
  }
}

namespace diskfiles {

namespace {

std::mutex replacedLock;
// Looked at on every poll of the program: the lock is taken only once a
// replacement was noted.
std::atomic<bool> replaced{false};
std::string replacedFolder, enteredFolder;

}  // namespace

void NoteIssueReplaced(const char* folder) {
  std::lock_guard<std::mutex> hold(replacedLock);
  replaced = true;
  replacedFolder = folder ? folder : "";
}

bool TakeIssueReplaced() {
  if (!replaced.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(replacedLock);
  if (!replaced) return false;
  replaced = false;
  if (!replacedFolder.empty()) {
    if (!pc::disksystem::EnterFolder(replacedFolder)) return false;
    enteredFolder = replacedFolder;
  }
  return true;
}

std::string EnteredIssueFolder() {
  std::lock_guard<std::mutex> hold(replacedLock);
  return enteredFolder;
}

}  // namespace diskfiles
