// The pieces of the live preview (watch.h) on POSIX: a run of qmpack that
// can be ended at once, and the watch on the files an issue is made of.
#pragma once
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace host::watching {

// A run of qmpack build: its exit code, what it wrote (standard output and
// error), and the source files it read or looked for.
struct BuildRun {
  int code = 0;
  std::string output;
  std::vector<std::string> inputs;
};
// The codes of a run that did not end by itself: qmpack could not be
// started, the run was stopped, qmpack ended on a signal.
constexpr int kNotStarted = -1;
constexpr int kStopped = -2;
constexpr int kSignalled = -3;

// Runs `qmpack build --inputs inputsFile src out` in a process group of its
// own. When stopFd becomes readable the group is ended (SIGTERM, SIGKILL
// after half a second) and the answer is kStopped, without waiting for the
// build.
BuildRun RunBuild(const std::string& qmpack, const std::string& src, const std::string& out,
                  const std::string& inputsFile, int stopFd);

// The system's notifications (inotify) on the folders of an issue's files:
// a folder is watched rather than a file because editors save by writing a
// new file and renaming it over the old. Only the names the issue is made of
// count, and in src/articles any *.txt (a new article). Nothing is looked at
// while nothing happens.
class SourceWatch {
 public:
  SourceWatch() = default;
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;
  ~SourceWatch();
  // Starts the notifications; answers what failed ("" when they run).
  std::string Open();
  // Watches the issue made of inputs (paths under src): the folder of each
  // (for one missing, the nearest folder of src on its way, for the name
  // that leads to it), src itself for the manifest, and src/articles.
  // Answers whether a file of a folder that was not watched before changed
  // at or after since (a save while the build ran, before its folder was
  // watched). problem gets the folders that cannot be watched.
  bool Follow(const std::string& src, const std::vector<std::string>& inputs, const timespec& since,
              std::string& problem);
  // Readable when notifications wait.
  int Fd() const { return fd_; }
  // Reads the notifications that wait; answers whether one concerns the
  // issue's files.
  bool TakeEvents();

 private:
  struct Folder {
    std::string path;
    std::set<std::string> names;
    bool articles = false;  // any *.txt counts
  };
  int fd_ = -1;
  std::map<int, Folder> folders_;  // by watch descriptor
};

}  // namespace host::watching
