// The run's folder and names (run_files.h); what the system has to say about
// processes and folders comes through run_system.h.
#include "backends/common/run_files.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backends/common/run_system.h"

namespace pc {

namespace {

std::string runFolder;
std::string runFile;     // the mapped menu file; "" when the program's name is used
std::string madeFolder;  // a folder made for this run alone, removed at its end

constexpr char kMenuPrefix[] = "~menu~.tmp.";

// count letters and digits from the system's random source.
std::string RandomPart(size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[32] = {};
  if (count > sizeof bytes) count = sizeof bytes;
  runsystem::RandomBytes(bytes, count);
  std::string out;
  for (size_t i = 0; i < count; i++) out += kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return out;
}

bool SameName(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The pid of a run file's or work file's name, or -1 when the name is not one.
long OwnerOf(const char* name) {
  size_t prefix = sizeof kMenuPrefix - 1;
  if (std::strncmp(name, kMenuPrefix, prefix) != 0) return -1;
  const char* p = name + prefix;
  long pid = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 10) pid = pid * 10 + (*p++ - '0'), digits++;
  if (digits == 0 || *p++ != '.' || *p == 0) return -1;
  for (; *p; p++)
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '~')) return -1;
  return pid;
}

}  // namespace

void UseRunFolder(const std::string& folder) {
  runFolder = folder;
  if (folder.empty()) {
    runFile.clear();
    return;
  }
  RemoveDeadRunFiles(folder);
  runFile = folder + "/" + kMenuPrefix + std::to_string(runsystem::ProcessId()) + "." + RandomPart(8);
}

const std::string& RunFolder() { return runFolder; }

std::string RealName(const char* name) {
  if (!runFile.empty() && SameName(name, kMenuFileName)) return runFile;
  return name;
}

std::string WorkName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (SameName(base.c_str(), kMenuFileName) || OwnerOf(base.c_str()) >= 0) base = kMenuFileName;
  return dir + base + "." + std::to_string(runsystem::ProcessId()) + "." + RandomPart(8) + "~";
}

std::string ChooseRunFolder(const std::string& folder, std::vector<std::string>* tried) {
  auto note = [tried](const std::string& path) {
    if (tried) tried->push_back(path);
  };
  note(folder);
  if (runsystem::FolderWritable(folder)) return folder;
  bool made = false;
  std::string chosen = runsystem::PerUserRunFolder(note, made);
  if (made) madeFolder = chosen;
  return chosen;
}

int RemoveDeadRunFiles(const std::string& folder) {
  int removed = 0;
  runsystem::ForEachName(folder, [&](const char* name) {
    long pid = OwnerOf(name);
    if (pid < 0 || runsystem::ProcessRuns(pid)) return;
    if (runsystem::RemoveOwnRegularFile(folder, name)) removed++;
  });
  return removed;
}

void RemoveRunFiles() {
  if (!runFile.empty()) runsystem::RemoveFile(runFile);
  if (!madeFolder.empty() && runsystem::RemoveEmptyFolder(madeFolder)) madeFolder.clear();
}

}  // namespace pc
