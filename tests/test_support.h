// Helpers shared by the unit tests: a scratch directory to run in, and a way
// to see how a piece of the program ends.
#pragma once
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backends/common/pc.h"
#include "program/content/article_index.h"
#include "pc/program_end.h"
#include "program/shell/program.h"

namespace testing_support {

// Makes a fresh directory, enters it, and leaves and removes it at the end.
class ScratchDir {
 public:
  ScratchDir() {
#ifdef _WIN32
    // Windows has no mkdtemp: a fresh name in the temporary folder.
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned n = static_cast<unsigned>(std::rand());; n++) {
      std::filesystem::path candidate = base / ("quillmar-test-" + std::to_string(n));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate.string();
        break;
      }
    }
#else
    char pattern[] = "/tmp/quillmar-test-XXXXXX";
    path_ = mkdtemp(pattern);
#endif
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

inline void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs fn; answers the exit code it ended the program with, or -1 when it
// returned normally.
inline int EndCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

// Runs a shell command; answers what it wrote to standard output and sets
// exitCode (-1 when it did not exit normally).
inline std::string CommandOutput(const std::string& command, int& exitCode) {
  std::string out;
  exitCode = -1;
#ifdef _WIN32
  FILE* pipe = _popen(command.c_str(), "rb");
#else
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
#ifdef _WIN32
  exitCode = _pclose(pipe);
#else
  int status = pclose(pipe);
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
#endif
  return out;
}

// What a run of build/qmpack gave: its exit code and what it wrote to
// standard output and error together.
struct ToolRun {
  int exitCode;
  std::string output;
};

#ifdef QM_BINARY_DIR
inline ToolRun RunQmpack(const std::string& arguments) {
  ToolRun run{-1, ""};
  run.output = CommandOutput(std::string(QM_BINARY_DIR) + "/qmpack " + arguments + " 2>&1", run.exitCode);
  return run;
}
#endif

// A fresh machine and program state for an in-process test.
inline void FreshMachine() {
  pc::ResetDevices();
  ResetProgramState();
}

// Titles and authors for every article of the index: "Title of article n",
// "Author n", but article 7's title is 60 characters (a menu cuts it to 50)
// and article 9's author 30 (cut to 24).
inline void FillIndex() {
  for (int n = 1; n <= kArticleCount; n++) {
    std::string title = n == 7 ? std::string(60, 'T') : "Title of article " + std::to_string(n);
    std::string author = n == 9 ? std::string(30, 'A') : "Author " + std::to_string(n);
    ArticleIndex[n].title = MakeString(title.c_str());
    ArticleIndex[n].author = MakeString(author.c_str());
  }
}

}  // namespace testing_support
