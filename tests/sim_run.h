// Runs build/quillmar-sim in a folder with a script, as a user of the
// simulated PC would, and collects what it printed and traced.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "issue_fixture.h"
#include "test_support.h"

namespace simrun {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
  std::string trace;   // the --trace file
  std::vector<std::string> TraceLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
};

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Result RunSim(const fs::path& dir, const std::string& script, const std::string& options = "") {
  fs::path scriptFile = dir / ".script.txt";
  fs::path traceFile = dir / ".trace.txt";
  fs::path errorFile = dir / ".errors.txt";
  std::ofstream(scriptFile) << script;
  std::string command = "cd '" + dir.string() + "' && " + QM_BINARY_DIR +
                        "/quillmar-sim --script .script.txt --trace .trace.txt " + options + " 2>.errors.txt";
  Result result;
  result.output = testing_support::CommandOutput(command, result.exitCode);
  result.trace = Slurp(traceFile);
  result.errors = Slurp(errorFile);
  fs::remove(scriptFile);
  fs::remove(traceFile);
  fs::remove(errorFile);
  return result;
}

// Builds the fixture issue's data files into dir with qmpack.
inline void BuildFixtureIssue(const fs::path& dir, const std::function<int(int)>& lines) {
  fs::path src = dir.parent_path() / (dir.filename().string() + "-src");
  fixture::WriteIssueSources(src, lines);
  std::string command = std::string(QM_BINARY_DIR) + "/qmpack build '" + src.string() + "' '" + dir.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("qmpack could not build the fixture issue");
  fs::remove_all(src);
}

// A fresh folder under /tmp, removed at the end.
struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/quillmar-e2e-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
};

// Shell functions for a driver that starts the reader as $pid in a virtual
// display, put before the driver's own lines. find_window N: waits up to N
// tenths of a second for the reader's window and keeps it in $w; without
// one it writes "no window" to driver.txt (and what the display holds to
// window.txt), stops the reader and ends the script. title: appends the window's title to titles.txt. await T: waits
// (up to 20 s, for a loaded machine) for a title that starts with T, then
// appends it. await_menu: waits (up to 15 s) until the main menu polls, which
// it does once the text mirror (--text-mirror, to output.txt) has written the
// highlighted row under the pointer (Poems): keys typed before that may be
// flushed by the menu. key: sends keys to the window.
inline const char kWindowDriving[] = R"SH(find_window() {
  w=""
  for i in $(seq 1 "$1"); do
    w=$(xdotool search --name Quillmar 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -z "$w" ]; then
    echo "no window" > driver.txt
    { echo "DISPLAY=${DISPLAY:-}"; xdotool search --name Quillmar 2>&1; xwininfo -root -tree 2>&1 | head -n 30; } > window.txt
    kill $pid; wait $pid; exit 0
  fi
}
title() { xdotool getwindowname "$w" >> titles.txt; }
await() {
  for i in $(seq 1 200); do
    case "$(xdotool getwindowname "$w")" in "$1"*) break;; esac
    sleep 0.1
  done
  title
}
await_menu() {
  for i in $(seq 1 150); do
    grep -q '^> Poems' output.txt 2>/dev/null && break
    sleep 0.1
  done
}
key() { xdotool key --window "$w" "$@"; }
)SH";

// The end of a shell driver that started the reader as $pid with its keys
// on descriptor 3: waits up to 15 s for the reader to end, then writes
// "exit N" to driver.txt (or "still running", and stops it), unless the
// driver wrote there already.
inline const char kAwaitReaderEnd[] = R"SH(for i in $(seq 1 150); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  echo "still running" > driver.txt
  kill $pid
fi
wait $pid
code=$?
[ -f driver.txt ] || echo "exit $code" > driver.txt
exec 3>&-
)SH";

}  // namespace simrun
