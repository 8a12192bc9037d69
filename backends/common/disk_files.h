// The DOS file calls of pc/dos.h that name a file, over the system's files
// in the current directory (the menu file in the run's folder: run_files.h).
// A backend binds them by defining them; one that keeps the system's files
// passes each on to the function of the same name here (dos_files.cpp). The
// calls on an open handle (DosRead, DosWrite, DosSeek, DosClose) are defined
// once, in disk_files.cpp, for every backend. What is the system's own is
// behind disk_system.h.
#pragma once
#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace diskfiles {

uint16_t DosOpen(const char* name, DosOpenMode mode, uint16_t& handle);
// A created file is written under a fresh work name (created exclusively,
// never through a link) and renamed over its real name when it is closed,
// so that whatever stood under that name is replaced, not written through.
uint16_t DosCreate(const char* name, uint16_t& handle);
uint16_t DosDelete(const char* name);
// Renames over an existing name.
uint16_t DosRename(const char* from, const char* to);

// A live preview: the issue's files were replaced as a whole (rebuilt into
// a new folder of the same name, say). Any thread may note it; folder, when
// not empty, is entered again by TakeIssueReplaced (the current directory
// may be the old folder, moved away).
void NoteIssueReplaced(const char* folder);
// On the program's thread, when a file of the program's is never open:
// answers whether a replacement was noted since the last call, entering its
// folder first. DosIssueReplaced passes it on in every backend.
bool TakeIssueReplaced();
// The folder TakeIssueReplaced entered last ("" before it entered any).
std::string EnteredIssueFolder();

}  // namespace diskfiles
