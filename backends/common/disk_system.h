// The system's side of the DOS files (disk_files.cpp) and of the folders the
// platform makes its own files in (the run's folder, run_files.h; the
// host's captures folder): what opening, reading, writing and renaming a
// file and entering a folder are on this system, with the system's errors
// as DOS codes. POSIX in disk_files_posix.cpp, Windows in
// disk_files_win32.cpp. Names are UTF-8; every call answers a DOS code (0
// when it worked) unless it says otherwise.
#pragma once
#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace pc::disksystem {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using SystemFile = intptr_t;

// Opens an existing file, only when it is a regular file on a disk (a
// device, a pipe, a folder or a link is refused with 5, and opening never
// waits).
uint16_t OpenRegular(const std::string& path, DosOpenMode mode, SystemFile& file);
// Creates path for writing, only when nothing has that name (never through
// a link); taken tells that the name was there already.
uint16_t CreateNew(const std::string& path, SystemFile& file, bool& taken);
// Reads or writes up to count bytes, as many as the system takes at once
// (an interrupted call is made again); done 0 at the end of the file.
uint16_t ReadSome(SystemFile file, void* buffer, uint32_t count, uint32_t& done);
uint16_t WriteSome(SystemFile file, const void* buffer, uint32_t count, uint32_t& done);
uint16_t Seek(SystemFile file, uint32_t position);
uint16_t Close(SystemFile file);
uint16_t Remove(const std::string& path);
// Renames from to to, over whatever had the name to.
uint16_t Rename(const std::string& from, const std::string& to);

// Makes folder the current folder; answers whether it could.
bool EnterFolder(const std::string& folder);
// The one rule for a folder the platform makes its files in: a real
// folder, not a link, a junction or anything else that leads elsewhere.
bool PlainFolder(const std::string& path);

}  // namespace pc::disksystem
