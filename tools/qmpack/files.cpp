// What qmpack reads and writes: inputs read as a stream up to their limit,
// only regular files, only inside the source folder; the output (an issue,
// its sources, a site) written into a new folder beside OUT and swapped with
// it at the end.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#include <io.h>
// Windows: no links followed by an open, no terminals or FIFOs among
// files, nothing inherited by default; files are opened in binary.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_CLOEXEC 0
#define O_NOFOLLOW 0
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "tools/qmpack/messages.h"
#include "tools/qmpack/qmpack.h"
#include "tools/qmpack/source_files.h"

namespace qmpack {

namespace {

// The system's calls on paths (Windows' take UTF-16 names).
int OpenPath(const fs::path& path, int flags, int mode = 0644) {
#ifdef _WIN32
  return _wopen(path.c_str(), flags | _O_BINARY, mode ? _S_IREAD | _S_IWRITE : 0);
#else
  return open(path.c_str(), flags, mode);
#endif
}

int RenamePath(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  return _wrename(from.c_str(), to.c_str());
#else
  return rename(from.c_str(), to.c_str());
#endif
}

bool LinkPath(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
  errno = EACCES;
  return false;
#else
  return link(from.c_str(), to.c_str()) == 0;
#endif
}

int MakeFolder(const fs::path& path) {
#ifdef _WIN32
  return _wmkdir(path.c_str());
#else
  return mkdir(path.c_str(), 0755);
#endif
}

// mkdtemp: pattern's trailing XXXXXX made a fresh folder's name.
bool MakeFreshFolder(std::string& pattern) {
#ifdef _WIN32
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    for (size_t i = pattern.size() - 6; i < pattern.size(); i++)
      pattern[i] = kLetters[static_cast<unsigned>(std::rand()) % (sizeof kLetters - 1)];
    if (MakeFolder(fs::path(pattern)) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
#else
  return mkdtemp(pattern.data()) != nullptr;
#endif
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

Bytes ReadLimited(const fs::path& path, const Limit& limit) {
  Descriptor file;
  file.fd = OpenPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (file.fd < 0) throw InputError(path.string() + ": cannot read the file (" + std::strerror(errno) + ")");
  return ReadDescriptor(file.fd, path, limit);
}

Bytes ReadDescriptor(int fd, const fs::path& path, const Limit& limit) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw InputError(path.string() + ": cannot read the file");
  if (S_ISDIR(st.st_mode)) throw InputError(path.string() + ": a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw InputError(path.string() + ": not a regular file");
  Bytes bytes;
  size_t lines = 0;
  uint8_t block[64 * 1024];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InputError(path.string() + ": cannot read the file (" + std::strerror(errno) + ")");
    if (got == 0) break;
    size_t n = static_cast<size_t>(got);
    if (limit.lines != 0) {
      for (size_t i = 0; i < n; i++) {
        if (block[i] != '\n') continue;
        if (++lines > limit.lines)
          throw InputError(path.string() + ": more than " + Figure(limit.lines) + " lines, the most " + limit.what +
                           " may hold");
      }
    }
    if (bytes.size() + n > limit.bytes)
      throw InputError(path.string() + ": larger than " + Figure(limit.bytes) + " bytes, the most " + limit.what +
                       " may hold");
    bytes.insert(bytes.end(), block, block + n);
  }
  return bytes;
}

fs::path InsideSources(const fs::path& src, const fs::path& path, const std::string& where) {
  std::error_code error;
  fs::path root = fs::canonical(src, error);
  if (error) throw InputError(src.string() + ": cannot open the source folder (" + error.message() + ")");
  fs::path real = fs::canonical(path, error);
  if (error) throw InputError(path.string() + ": cannot read the file (missing?)");
  auto [end, ignored] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (end != root.end() || real == root)
    throw InputError(where + ": " + path.string() + " leads to " + real.string() + ", outside the source folder " +
                     root.string());
  return real;
}

void CheckManifestShape(const std::string& text, const std::string& name) {
  constexpr int kMostParts = 8, kMostDepth = 8;
  constexpr size_t kMostPartBytes = 128;
  int line = 1, depth = 0, parts = 1;
  size_t partBytes = 0;
  bool inKey = true;               // a key (or a table header) is being read
  std::vector<bool> inlineTables;  // for each open bracket or brace: a brace?
  auto refuse = [&](const std::string& what) {
    throw InputError(name + ":" + std::to_string(line) + ": " + what + " (the manifest's keys have at most " +
                     std::to_string(kMostParts) + " dotted parts of " + std::to_string(kMostPartBytes) +
                     " bytes, and nest at most " + std::to_string(kMostDepth) + " deep)");
  };
  auto keyStarts = [&] {
    inKey = true;
    parts = 1;
    partBytes = 0;
  };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      // A string: basic or literal, on one line or three quotes long.
      bool triple = text.compare(i, 3, std::string(3, c)) == 0;
      size_t at = i + (triple ? 3 : 1);
      for (;; at++) {
        if (at >= text.size()) return;  // the parser names an unended string
        if (text[at] == '\n') line++;
        if (c == '"' && text[at] == '\\') {
          at++;
          continue;
        }
        if (text[at] == c && (!triple || text.compare(at, 3, std::string(3, c)) == 0)) break;
      }
      if (inKey) {
        partBytes += at - i;
        if (partBytes > kMostPartBytes) refuse("a key longer than " + std::to_string(kMostPartBytes) + " bytes");
      }
      i = at + (triple ? 2 : 0);
      continue;
    }
    switch (c) {
      case '#':
        while (i + 1 < text.size() && text[i + 1] != '\n') i++;
        break;
      case '\n':
        line++;
        if (depth == 0) keyStarts();
        break;
      case '[':
      case '{':
        if (++depth > kMostDepth) refuse("tables or arrays nested more than " + std::to_string(kMostDepth) + " deep");
        inlineTables.push_back(c == '{');
        if (c == '{') keyStarts();
        break;
      case ']':
      case '}':
        if (depth > 0) depth--;
        if (!inlineTables.empty()) inlineTables.pop_back();
        break;
      case '=': inKey = false; break;
      case ',':
        if (!inlineTables.empty() && inlineTables.back()) keyStarts();
        break;
      case '.':
        if (inKey) {
          if (++parts > kMostParts) refuse("a key of more than " + std::to_string(kMostParts) + " dotted parts");
          partBytes = 0;
        }
        break;
      default:
        if (inKey && c != ' ' && c != '\t' && c != '\r' && ++partBytes > kMostPartBytes)
          refuse("a key longer than " + std::to_string(kMostPartBytes) + " bytes");
    }
  }
}

namespace {

// Writes bytes into a file opened with flags, every write and the close
// checked.
void WriteChecked(const fs::path& path, const Bytes& bytes, int flags) {
  Descriptor file;
  file.fd = OpenPath(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags);
  if (file.fd < 0) throw InputError(path.string() + ": cannot create (" + std::strerror(errno) + ")");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw InputError(path.string() + ": cannot write (" + std::strerror(n < 0 ? errno : ENOSPC) + ")");
    done += static_cast<size_t>(n);
  }
  if (close(file.fd) != 0) {
    file.fd = -1;
    throw InputError(path.string() + ": cannot write (" + std::strerror(errno) + ")");
  }
  file.fd = -1;
}

// Writes bytes into a new file of dir (exclusively: nothing there is
// followed or replaced).
void WriteNew(const fs::path& path, const Bytes& bytes) { WriteChecked(path, bytes, O_EXCL); }

// What else the folder out holds is kept: its files and links are linked
// into the new folder, and so are those of a folder the new one holds too
// (articles/). Any other folder inside it is refused, since the swap would
// take it away. Under a name written anew the old entry is dropped, never
// followed: a link there is not the place the file goes.
void CarryOver(const fs::path& out, const fs::path& fresh, const std::set<std::string>& names,
               const std::set<std::string>& folders) {
  for (const auto& entry : fs::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    if (names.count(name) || folders.count(name)) continue;
    fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status))
      throw InputError(entry.path().string() +
                       ": a folder inside the output folder (qmpack replaces the output folder as "
                       "a whole; move it out first)");
    if (fs::is_symlink(status)) {
      fs::create_symlink(fs::read_symlink(entry.path()), fresh / name);
    } else if (!LinkPath(entry.path(), fresh / name)) {
      throw InputError(entry.path().string() + ": cannot keep it in the new output folder (" + std::strerror(errno) +
                       ")");
    }
  }
  for (const std::string& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(out / folder, error))) continue;  // a link there is dropped
    std::set<std::string> inside;
    for (const std::string& name : names)
      if (name.rfind(folder + "/", 0) == 0) inside.insert(name.substr(folder.size() + 1));
    CarryOver(out / folder, fresh / folder, inside, {});
  }
}

}  // namespace

void WriteFile(const fs::path& path, const Bytes& bytes) { WriteChecked(path, bytes, O_TRUNC); }

fs::path NewScratchFolder(const std::string& name) {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / (name + "-XXXXXX")).string();
  return MakeFreshFolder(pattern) ? fs::path(pattern) : fs::path();
}

fs::path NewFolderIn(const fs::path& parent, const std::string& name) {
  std::string pattern = (parent / (name + "-XXXXXX")).string();
  if (!MakeFreshFolder(pattern))
    throw InputError(parent.string() + ": cannot create a folder there (" + std::strerror(errno) + ")");
  return fs::path(pattern);
}

void WriteFolder(const std::vector<std::pair<std::string, Bytes>>& files, const fs::path& outArgument) {
  std::error_code error;
  fs::path out = outArgument;
  // A link to a folder: the issue goes where it leads.
  if (fs::is_symlink(out, error) && fs::is_directory(out, error)) out = fs::canonical(out);
  fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  fs::create_directories(parent, error);
  if (error) throw InputError(parent.string() + ": cannot create the folder: " + error.message());
  fs::file_status status = fs::symlink_status(out, error);
  bool existed = fs::exists(status);
  if (existed && !fs::is_directory(status)) throw InputError(out.string() + ": not a folder");

  std::string pattern = (parent / ("." + out.filename().string() + ".qmpack-XXXXXX")).string();
  if (!MakeFreshFolder(pattern))
    throw InputError(parent.string() + ": cannot create a folder there (" + std::strerror(errno) + ")");
  fs::path fresh = fs::path(pattern);
  try {
    std::set<std::string> names, folders;
    for (const auto& [name, bytes] : files) {
      size_t slash = name.find('/');
      if (slash != std::string::npos && folders.insert(name.substr(0, slash)).second &&
          MakeFolder(fresh / name.substr(0, slash)) != 0)
        throw InputError((fresh / name.substr(0, slash)).string() + ": cannot create (" + std::strerror(errno) + ")");
      WriteNew(fresh / name, bytes);
      names.insert(name);
    }
#ifdef _WIN32
    // A folder's access on Windows is its parent's: nothing to carry over.
    if (existed) CarryOver(out, fresh, names, folders);
#else
    struct stat st;
    mode_t mode = 0755;
    if (existed && stat(out.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
      CarryOver(out, fresh, names, folders);
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0777 & ~mask;
    }
    if (chmod(fresh.c_str(), mode) != 0) throw InputError(fresh.string() + ": cannot set its mode");
#endif
    if (!existed) {
      if (RenamePath(fresh, out) != 0)
        throw InputError(out.string() + ": cannot put in place (" + std::strerror(errno) + ")");
      return;
    }
    // One step: the folders trade places, so OUT is the old issue or the new.
    // Where the file system cannot trade them, two renames, the old one back
    // if the second fails.
#ifdef _WIN32
    errno = ENOSYS;  // Windows cannot trade two folders' places
    if (true) {
#else
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0) {
#endif
      if (errno != EINVAL && errno != ENOSYS)
        throw InputError(out.string() + ": cannot put in place (" + std::strerror(errno) + ")");
      std::string old = (parent / ("." + out.filename().string() + ".qmpack-old-XXXXXX")).string();
      if (!MakeFreshFolder(old) || RenamePath(out, fs::path(old)) != 0)
        throw InputError(out.string() + ": cannot put in place (" + std::strerror(errno) + ")");
      if (RenamePath(fresh, out) != 0) {
        int failure = errno;
        RenamePath(fs::path(old), out);
        throw InputError(out.string() + ": cannot put in place (" + std::strerror(failure) + ")");
      }
      fs::remove_all(old, error);
      return;
    }
  } catch (...) {
    fs::remove_all(fresh, error);
    throw;
  }
  fs::remove_all(fresh, error);  // now the old issue
}

}  // namespace qmpack

namespace qmpack {

void WriteIssue(const IssueFiles& issue, const fs::path& out) { WriteFolder(issue.files, out); }

void OutputFiles::Add(const std::string& name, Bytes data) {
  if (data.size() > kExportLimit.bytes - std::min(bytes, kExportLimit.bytes))
    throw InputError(name + ": the output would be larger than " + Figure(kExportLimit.bytes) + " bytes, the most " +
                     kExportLimit.what + " may hold");
  bytes += data.size();
  files.emplace_back(name, std::move(data));
}

}  // namespace qmpack
