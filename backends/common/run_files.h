// Where the files a run makes for itself really live, and the standard
// descriptors.
//
// The program knows one file of its own making by name, ~menu~.tmp (in the
// current directory, as on DOS). By default that name is that file: the
// simulated PC keeps it so. A backend may map it to a file of this run alone
// in a chosen folder, "~menu~.tmp.<pid>.<token>", so that any number of
// readers can read one issue side by side. Every file the program creates is
// first written under a work name with a random part (created exclusively,
// never through a link) and renamed over its real name when it is closed;
// work names of the menu file also carry the process id, so that a later
// run can tell the files of an owner that is gone (killed, say) and remove
// them.
#pragma once
#include <string>
#include <vector>

namespace pc {

// The program's name of its menu file.
inline constexpr char kMenuFileName[] = "~menu~.tmp";

// Maps the program's menu file to a file of this run alone in folder, and
// removes the files there whose owners are gone. An empty folder maps it
// back to the program's own name in the current directory.
void UseRunFolder(const std::string& folder);
// The folder UseRunFolder was given last ("" when none).
const std::string& RunFolder();

// The path a program file name really means.
std::string RealName(const char* name);
// A fresh work name beside path: path's directory, its name (the menu
// file's program name when path is a run file), the process id and a random
// part.
std::string WorkName(const std::string& path);

// Where a run's menu file goes: folder when it is writable, else
// $XDG_RUNTIME_DIR/quillmar, else $XDG_CACHE_HOME/quillmar (by default
// ~/.cache/quillmar), else quillmar-<uid> in the system's temporary folder
// ($TMPDIR, by default /tmp), each created private (mode 0700); a per-user
// folder is used only when it is a directory of this user's, not a link, and
// nobody else can enter it. When the temporary folder's name is someone
// else's, a fresh private folder beside it (quillmar-<uid>-XXXXXX) serves
// this run alone and goes at its end. Answers "" when none of them can be
// used; tried, when given, gets every folder looked at, in order.
std::string ChooseRunFolder(const std::string& folder, std::vector<std::string>* tried = nullptr);

// Removes, in folder, the menu files and work files of runs whose process is
// gone: regular files of this user named ~menu~.tmp.<pid>.<rest> (rest of
// letters, digits, dots and tildes) whose pid no longer runs. Every other
// file is left alone. Answers how many it removed.
int RemoveDeadRunFiles(const std::string& folder);

// Removes this run's mapped menu file, if there is one, and the folder made
// for this run alone (at the end of the run, however it ended).
void RemoveRunFiles();

// Removes the work files of files still being written (the program ended
// before it closed them, after a failed write say) and closes them.
void DiscardUnfinishedFiles();

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where closed),
// so that no file the program opens takes one of them.
void EnsureStandardDescriptors();

}  // namespace pc
