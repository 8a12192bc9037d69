// quillmar: the reader on this machine. The command line belongs to the
// machine, as a PC's boot menu does: it chooses the folder the program runs
// in and what the window does at the end; the program itself reads none.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "program/content/issue_files.h"
#include "program/graphics/fonts/fonts.h"
#include "backends/common/disk_system.h"
#include "backends/common/dos_files.h"
#include "backends/common/pc.h"
#include "backends/common/run_files.h"
#include "backends/common/text_record.h"
#include "backends/host/host_internal.h"
#include "backends/host/watch.h"
#include "program/shell/program.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  bool exitAtEnd = false;
  bool textMirror = false;
  const char* folder = nullptr;
  const char* watch = nullptr;  // the sources of a live preview
};

[[noreturn]] void UsageError(const std::string& what) {
  host::ShowMessage("quillmar: " + what + " (try 'quillmar --help')\n", true);
  std::exit(2);
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  bool optionsDone = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!optionsDone && a[0] == '-' && a[1] != '\0') {
      if (std::strcmp(a, "--") == 0) {
        optionsDone = true;
      } else if (std::strcmp(a, "--help") == 0) {
        host::ShowMessage(host::UsageText(), false);
        std::exit(0);
      } else if (std::strcmp(a, "--version") == 0) {
        host::ShowMessage(std::string("quillmar ") + QM_VERSION + "\n", false);
        std::exit(0);
      } else if (std::strcmp(a, "--exit-at-end") == 0) {
        options.exitAtEnd = true;
      } else if (std::strcmp(a, "--text-mirror") == 0) {
        options.textMirror = true;
      } else if (std::strcmp(a, "--watch") == 0 || std::strncmp(a, "--watch=", 8) == 0) {
        if (a[7] == '=') {
          options.watch = a + 8;
        } else if (i + 1 < argc) {
          options.watch = argv[++i];
        } else {
          UsageError("--watch wants the issue's source folder");
        }
      } else {
        UsageError(std::string("unknown option '") + a + "'");
      }
      continue;
    }
    if (options.folder) UsageError(std::string("one issue folder only, not also '") + a + "'");
    options.folder = a;
  }
  if (options.watch && options.folder) UsageError("--watch reads its own build of SRC, not also an issue folder");
  return options;
}

// A folder given in UTF-8 (the command line's, on every system).
fs::path FolderPath(const std::string& folder) { return fs::path(std::u8string(folder.begin(), folder.end())); }

bool HoldsIssue(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / kIndexFileName, error);
}

// The folder the program runs in.
void EnterIssueFolder(const Options& options) {
  std::string folder;
  if (options.folder) {
    folder = options.folder;
    std::error_code error;
    if (!fs::is_directory(FolderPath(folder), error)) UsageError("no such folder '" + folder + "'");
  } else if (HoldsIssue(".")) {
    return;
  } else {
    folder = host::InstalledIssueFolder();
    if (!HoldsIssue(FolderPath(folder))) return;  // the program reports the missing file
  }
  if (!pc::disksystem::EnterFolder(folder)) UsageError("cannot enter '" + folder + "'");
}

// A DOS program leaves its last screen on the monitor: the window keeps it
// until the user dismisses it, unless the run is scripted, the window went
// away or the machine was told to stop.
bool KeepLastScreen(const Options& options) {
  if (options.exitAtEnd) return false;
  if (host::StdinIsTerminal() && !host::StdoutIsTerminal()) return false;
  return host::WindowTakesKeys() && !host::WindowClosedByUser() && !host::BreakSignalArrived();
}

std::string Absolute(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::absolute(folder, error);
  if (error) return folder;
  std::string normal = path.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// A stop on a failed file call says on stderr where the reader looked: the
// program's own message names the file only.
void ExplainFileStop(int code, const std::vector<std::string>& triedFolders) {
  const pc::FailedFileCall& failure = pc::LastFailedFileCall();
  if (code == 0 || failure.code != code) return;
  // After the program's own message.
  host::TerminalDrainOutput(1000);
  if (std::strcmp(failure.call, "open") == 0 && (code == 2 || code == 3)) {
    std::fprintf(stderr, "quillmar: %s is not in the issue folder %s\n", failure.name.c_str(), Absolute(".").c_str());
  } else if (std::strcmp(failure.call, "create") == 0 && !triedFolders.empty() && failure.name == pc::kMenuFileName) {
    std::string list;
    for (const std::string& folder : triedFolders) list += (list.empty() ? "" : ", ") + Absolute(folder);
    std::fprintf(stderr, "quillmar: no folder to write the section menu in; tried %s\n", list.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  pc::EnsureStandardDescriptors();
  host::TakeHostOptions(argc, argv);
  Options options = ParseArguments(argc, argv);
  std::string preview;
  std::vector<std::string> tried;
  if (options.watch) {
    std::error_code error;
    if (!fs::is_directory(options.watch, error))
      UsageError(std::string("no such source folder '") + options.watch + "'");
    preview = host::StartWatch(options.watch);
    if (preview.empty()) return 1;
    if (!pc::disksystem::EnterFolder(preview)) UsageError("cannot enter '" + preview + "'");
    // The menu file beside the builds, which come and go.
    pc::UseRunFolder(fs::path(preview).parent_path().string());
  } else {
    EnterIssueFolder(options);
    // The menu file of this run: beside the issue, or in a per-user folder.
    std::string folder = pc::ChooseRunFolder(".", &tried);
    pc::UseRunFolder(folder.empty() ? "." : folder);
    if (!folder.empty()) tried.clear();
  }
  pc::ResetDevices();
  host::SetTextFont(FontData[6]);
  host::Start();
  if (options.textMirror)
    pc::SetTextMirror([](const std::string& text) { host::TerminalWrite(text.data(), text.size()); });
  int code = QuillmarMain();
  host::StopCaptures();
  pc::RemoveRunFiles();
  ExplainFileStop(code, tried);
  host::StopWatch();
  if (KeepLastScreen(options)) {
    host::TitleAwaitsDismissal();
    host::WaitForDismissal();
  }
  // On X11 the window goes with the process: the display closes it when the
  // connection does. Destroying it first can race a wake-up that SDL sends
  // to it from its event wait, and that error would end the process with
  // exit code 1 instead of the program's. Windows' SDL is shut down first.
  host::BeforeProcessEnd();
  return code;
}
