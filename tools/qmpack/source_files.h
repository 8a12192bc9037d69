// An issue's source folder, opened once: every source file (the manifest,
// the articles, the picture, the songs) is opened beneath it, a link
// followed only while it stays inside, so that a link swapped while a build
// runs never brings in a file from outside. The POSIX side opens with
// openat2's RESOLVE_BENEATH, or a component at a time where the kernel has
// no openat2 (source_files_posix.cpp); the Windows side checks each path's
// real place before it reads (source_files_win32.cpp).
#pragma once
#include <string>
#include <vector>

#include "tools/qmpack/qmpack.h"

namespace qmpack {

class SourceFolder {
 public:
  // InputError when the folder cannot be opened.
  explicit SourceFolder(const fs::path& folder);
  ~SourceFolder();
  SourceFolder(const SourceFolder&) = delete;
  SourceFolder& operator=(const SourceFolder&) = delete;

  const fs::path& Path() const { return path_; }
  // The file at relative ('/' between its parts) up to limit, its path
  // noted (NoteSourceFile) whether it is there or not. InputError:
  // "where: what PATH is missing", or naming the path when it leads outside,
  // is not a regular file or passes the limit.
  Bytes Read(const std::string& relative, const Limit& limit, const std::string& where, const std::string& what) const;
  // The names in the folder at relative, sorted by their bytes, the
  // folder's path noted; exists tells whether there is such a folder.
  std::vector<std::string> List(const std::string& relative, bool& exists, const std::string& where) const;

 private:
  fs::path path_;
  int fd_ = -1;
  std::string real_;  // where the folder is, for the messages and the check of what was opened
};

// Where the kernel has openat2, a path is resolved by it; on, paths are
// resolved a component at a time as on kernels without it (the tests take
// both roads).
void ResolveByComponents(bool on);

// Reads an open file as ReadLimited does (path names it in messages); the
// descriptor stays open.
Bytes ReadDescriptor(int fd, const fs::path& path, const Limit& limit);

}  // namespace qmpack
