// The Windows build's files and run files (disk_files_win32.cpp,
// run_files_win32.cpp): what the POSIX build's tests hold of its own,
// under Windows' names and rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "backends/common/pc.h"
#include "backends/common/run_files.h"
#include "backends/common/run_files_win32.h"
#include "pc/dos.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// Gives the DOS error code of opening the name for reading, 0 for success. The handle is closed
// only after a successful open, so a check leaves none open.
uint16_t OpenCode(const char* name) {
  uint16_t handle = 0;
  uint16_t code = DosOpen(name, kDosRead, handle);
  if (code == 0) DosClose(handle);
  return code;
}

// The codes are DOS's own: 2 file not found, 3 path not found, 5 access denied. A missing folder
// on the way thus differs from a missing file, and a folder or a device name such as NUL is
// refused although it exists.
TEST(WindowsFiles, OnlyRegularFilesOpen) {
  ScratchDir dir;
  WriteFile("quillmar.dt0", {1, 2, 3});
  std::filesystem::create_directory("folder");
  struct Case {
    const char* name;
    uint16_t code;
  } cases[] = {
      {"quillmar.dt0", 0}, {"missing.dat", 2}, {"nowhere/missing.dat", 3}, {"folder", 5}, {"NUL", 5}, {"CON", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenCode(c.name), c.code) << c.name;
}

// Follows one name through create, write and close, reading it back from disk before and after the
// close, then reopens it to check seeking and reading.
TEST(WindowsFiles, ACreatedFileReplacesTheOldOneWhenClosed) {
  ScratchDir dir;
  WriteFile("~menu~.tmp", {'o', 'l', 'd'});
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("~menu~.tmp", handle), 0);
  ASSERT_EQ(DosWrite(handle, "new!", 4), 0);
  // Until the close the old file stays as it was.
  EXPECT_EQ(ReadFile("~menu~.tmp"), (std::vector<unsigned char>{'o', 'l', 'd'}));
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(ReadFile("~menu~.tmp"), (std::vector<unsigned char>{'n', 'e', 'w', '!'}));
  int files = 0;
  // Adds 1 for each regular file in the scratch directory, so a leftover under another name would
  // make the count 2.
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);  // no work file left behind
  ASSERT_EQ(DosOpen("~menu~.tmp", kDosReadWrite, handle), 0);
  ASSERT_EQ(DosSeek(handle, 2), 0);
  char got[4] = {};
  uint32_t n = 0;
  // Asks for 4 bytes at offset 2 of a 4-byte file: the read succeeds and reports the 2 that
  // remain, "w!".
  ASSERT_EQ(DosRead(handle, got, 4, n), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(got, n), "w!");
  EXPECT_EQ(DosClose(handle), 0);
  // The handle was given up by the close before, so a second close answers 6, invalid handle.
  EXPECT_EQ(DosClose(handle), 6);
}

// The target b.tmp exists beforehand, so the rename has to replace it; the second delete finds
// nothing and answers 2.
TEST(WindowsFiles, RenameReplacesAndDeleteRemoves) {
  ScratchDir dir;
  WriteFile("a.tmp", {'a'});
  WriteFile("b.tmp", {'b'});
  EXPECT_EQ(DosRename("a.tmp", "b.tmp"), 0);
  EXPECT_EQ(ReadFile("b.tmp"), (std::vector<unsigned char>{'a'}));
  EXPECT_FALSE(std::filesystem::exists("a.tmp"));
  EXPECT_EQ(DosDelete("b.tmp"), 0);
  EXPECT_EQ(DosDelete("b.tmp"), 2);
}

TEST(WindowsRunFiles, TheFilesOfRunsThatAreGoneAreRemoved) {
  ScratchDir dir;
  // Carries this test's own process id, which is certainly running, so the clean-up must keep it.
  std::string mine = "~menu~.tmp." + std::to_string(GetCurrentProcessId()) + ".abc";
  // No process has an id that is not a multiple of 4 on Windows.
  const char* dead = "~menu~.tmp.4294966.abc";
  const char* work = "~menu~.tmp.4294966.x7~";
  for (const std::string& name : {mine, std::string(dead), std::string(work), std::string("~menu~.tmp.notapid")})
    WriteFile(name, {'m'});
  // Its number is no multiple of 4 either, so being a directory is what sets it apart from the
  // names that are removed.
  std::filesystem::create_directory("~menu~.tmp.4294962.dir");
  // The 2 are dead and work; the file of the running process, the name without a number and the
  // directory stay.
  EXPECT_EQ(pc::RemoveDeadRunFiles("."), 2);
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(work));
  EXPECT_TRUE(std::filesystem::exists("~menu~.tmp.notapid"));
  EXPECT_TRUE(std::filesystem::exists("~menu~.tmp.4294962.dir"));
}

// Another user's reader is a process this user may not open: it runs, and
// its menu file stays, on a folder two users share.
TEST(WindowsRunFiles, OnlyAProcessTheSystemSaysIsGoneIsGone) {
  struct Case {
    const char* what;
    DWORD openError, wait;
    bool runs;
  } cases[] = {
      {"opened, running", 0, WAIT_TIMEOUT, true},
      {"opened, ended", 0, WAIT_OBJECT_0, false},
      {"opened, the wait failed", 0, WAIT_FAILED, true},
      {"no such process", ERROR_INVALID_PARAMETER, 0, false},
      {"another user's: access denied", ERROR_ACCESS_DENIED, 0, true},
      {"an answer of another kind", ERROR_NOT_ENOUGH_MEMORY, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::runsystem::ProcessRunsFrom(c.openError, c.wait), c.runs) << c.what;
}

// A run's files stay while its process lives (a process of this user's,
// held suspended) and go once it has ended.
TEST(WindowsRunFiles, ALiveRunKeepsItsFilesAndAnEndedOneLosesThem) {
  ScratchDir dir;
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &child));
  std::string file = "~menu~.tmp." + std::to_string(child.dwProcessId) + ".abc";
  WriteFile(file, {'m'});
  EXPECT_EQ(pc::RemoveDeadRunFiles("."), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  TerminateProcess(child.hProcess, 0);
  WaitForSingleObject(child.hProcess, INFINITE);
  // The handle still open keeps the id from going to another process.
  EXPECT_EQ(pc::RemoveDeadRunFiles("."), 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}

TEST(WindowsRunFiles, AWritableFolderIsItsOwnRunFolder) {
  ScratchDir dir;
  EXPECT_EQ(pc::ChooseRunFolder(dir.path()), dir.path());
  // The probe leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
