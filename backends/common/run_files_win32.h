// What the Windows side of the run's files decides from the system's
// answers (run_files_win32.cpp), apart so that the Windows build's tests can
// run it with answers the machine cannot give (another user's process).
#pragma once

namespace pc::runsystem {

// Whether a process runs, from what OpenProcess answered (0 when it opened
// the process, else its error) and, when it opened it, what a wait of no
// time on it answered. Only "no such process" and a wait that finds it ended
// say that it is gone: a process this user may not open (another user's)
// runs, and so does one the system cannot tell of, so that no live run's
// files are taken for a dead one's.
bool ProcessRunsFrom(unsigned long openError, unsigned long waitResult);

}  // namespace pc::runsystem
