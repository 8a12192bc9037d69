// The watch on the files an issue is made of (watch_posix.h): inotify on
// their folders, each notification sorted by the name it carries.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "backends/host/watch_posix.h"

namespace fs = std::filesystem;

namespace host::watching {

namespace {

// A file written, made, renamed in or out, removed, its mode changed; the
// folder itself removed or renamed.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Compares whole path components, so a/bc is not under a/b, while a path does count as under
// itself.
bool Under(const fs::path& root, const fs::path& path) {
  auto [end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return end == root.end();
}

bool IsFolder(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Five characters are the least that leave a name before the ending: a.txt passes, .txt alone does
// not. Only ASCII capitals are folded, so A.TXT passes too.
bool TextFileName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".txt";
}

// Equal times count as after, so a change stamped exactly at `since` is not missed.
bool AtOrAfter(const timespec& t, const timespec& since) {
  return t.tv_sec > since.tv_sec || (t.tv_sec == since.tv_sec && t.tv_nsec >= since.tv_nsec);
}

}  // namespace

SourceWatch::~SourceWatch() {
  if (fd_ >= 0) close(fd_);
}

std::string SourceWatch::Open() {
  // Non-blocking, because TakeEvents reads until nothing is left and would otherwise hang on its
  // last read.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ < 0 ? std::string("no file notifications (") + std::strerror(errno) + ")" : "";
}

// Builds the wanted folders and names first, then moves the watches over to them. True means that
// a named file in a newly watched folder changed at or after `since`, before any notification
// could tell of it.
bool SourceWatch::Follow(const std::string& srcText, const std::vector<std::string>& inputs, const timespec& since,
                         std::string& problem) {
  fs::path src = fs::path(srcText).lexically_normal();
  std::map<std::string, Folder> wanted;
  auto want = [&](const fs::path& folder, const std::string& name) {
    Folder& f = wanted[folder.string()];
    f.path = folder.string();
    if (!name.empty()) f.names.insert(name);
  };
  want(src, "manifest.toml");
  want(src, "articles");
  if (IsFolder(src / "articles")) wanted[(src / "articles").string()].articles = true;
  for (const std::string& input : inputs) {
    fs::path path = fs::path(input).lexically_normal();
    if (!Under(src, path) || path == src) continue;
    // The nearest folder that is there, and the name on the way.
    fs::path folder = path.parent_path();
    std::string name = path.filename().string();
    // With src/img missing, src/img/a/b.png climbs to folder src and name img, so the making of
    // img is noticed. The climb stops at src.
    while (folder != src && Under(src, folder) && !IsFolder(folder)) {
      name = folder.filename().string();
      folder = folder.parent_path();
    }
    want(folder, name);
    // A link's own target is saved where it is.
    std::error_code error;
    // Writing through a link notifies the target's folder, not the link's, so both are watched,
    // the target's even outside src. A dangling link adds nothing.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
      fs::path target = fs::canonical(path, error);
      if (!error) want(target.parent_path(), target.filename().string());
    }
  }
  std::map<int, Folder> next;
  bool changed = false;
  for (auto& [path, folder] : wanted) {
    int wd = inotify_add_watch(fd_, path.c_str(), kMask);
    if (wd < 0) {
      // A folder that is missing or no folder is passed over silently; other failures are gathered
      // in `problem` and the rest still get their watch.
      if (errno != ENOENT && errno != ENOTDIR)
        problem += (problem.empty() ? "" : ", ") + path + " (" + std::strerror(errno) + ")";
      continue;
    }
    // Asked before next[wd] makes the entry. Two paths to one folder get the same descriptor, and
    // their names are merged in one slot.
    bool fresh = !folders_.count(wd) && !next.count(wd);
    Folder& slot = next[wd];
    if (slot.path.empty()) slot.path = path;
    slot.names.insert(folder.names.begin(), folder.names.end());
    slot.articles = slot.articles || folder.articles;
    if (!fresh) continue;
    for (const std::string& name : folder.names) {
      struct stat st;
      // Checked after the watch is set, so no change falls between the two. The status-change time
      // also moves on a mode change, where the modification time does not.
      if (stat((path + "/" + name).c_str(), &st) == 0 && AtOrAfter(st.st_ctim, since)) changed = true;
    }
  }
  for (const auto& [wd, folder] : folders_)
    if (!next.count(wd)) inotify_rm_watch(fd_, wd);
  folders_ = std::move(next);
  return changed;
}

// Empties the queue even once the answer is known, so that old notifications do not wake the
// caller again.
bool SourceWatch::TakeEvents() {
  alignas(struct inotify_event) char buffer[16384];
  bool concerns = false;
  for (;;) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (char* at = buffer; at < buffer + got;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
      // Stepped before any `continue`, by the header plus the padded name's length.
      at += sizeof(struct inotify_event) + event->len;
      // Notifications were lost: anything may have changed.
      if (event->mask & IN_Q_OVERFLOW) {
        concerns = true;
        continue;
      }
      // An overflow carries descriptor -1, so it has to be handled before this lookup.
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The kernel has dropped this watch; a folder merely renamed keeps its entry until the
        // next Follow.
        if (event->mask & IN_IGNORED) folders_.erase(folder);
        concerns = true;
        continue;
      }
      // Without a name the event is about the folder itself, such as its mode.
      if (event->len == 0) continue;
      std::string name = event->name;
      if (folder->second.names.count(name) || (folder->second.articles && TextFileName(name))) concerns = true;
    }
  }
  return concerns;
}

}  // namespace host::watching
