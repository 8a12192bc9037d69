// The system's side of the run's files (run_files.cpp): what a process id,
// a per-user folder and a folder's files are on this system. POSIX in
// run_files_posix.cpp, Windows in run_files_win32.cpp.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace pc::runsystem {

// This process's id, and whether process pid still runs (a process of
// another user counts).
long ProcessId();
bool ProcessRuns(long pid);
// count bytes from the system's random source (the clock and the process
// id if it has none).
void RandomBytes(unsigned char* bytes, size_t count);
// A file can be made in folder.
bool FolderWritable(const std::string& folder);
// This user's private folder for run files, made if missing (run_files.h,
// ChooseRunFolder); "" when there is none that can be used. note gets every
// folder looked at, in order; made tells that the folder was made for this
// run alone (to be removed at its end).
std::string PerUserRunFolder(const std::function<void(const std::string&)>& note, bool& made);
// Removes an empty folder; answers whether it did.
bool RemoveEmptyFolder(const std::string& path);
// Calls each with the name of every entry of folder.
void ForEachName(const std::string& folder, const std::function<void(const char*)>& each);
// Removes folder's entry name when it is a regular file of this user's (not
// a link); answers whether it did.
bool RemoveOwnRegularFile(const std::string& folder, const char* name);
void RemoveFile(const std::string& path);

}  // namespace pc::runsystem
