// quillmar --watch SRC: a live preview of an issue's sources. SRC is built
// with qmpack into a private folder and the reader reads it; whenever a file
// the issue is made of is saved (the manifest, what it names, an article in
// articles/) it is built again into a fresh folder beside the last, and the
// program, told that its issue was replaced (DosIssueReplaced), reads it
// again and draws the view it shows anew, the music going on. A build that
// fails leaves the last good issue on screen: its errors go to standard
// error, the first one into the window's title; while no build has been
// good yet, the window shows the errors and the preview waits for a save.
#pragma once
#include <string>

namespace host {

// Starts the preview of src and waits for its first good build; answers
// the folder to read (an issue of its own in a private folder), or "" with
// exitCode set when the preview ends first: 1 when it cannot run (said on
// stderr), 255 after a Ctrl-Break.
std::string StartWatch(const std::string& src, int& exitCode);
// Stops the watch, ending a build that runs, and removes the private folder
// (the end of the run).
void StopWatch();
// The window's title while a build error stands ("Quillmar - build error:
// ..."), else title as it is.
std::string WatchTitle(const std::string& title);
// A descriptor that becomes readable when a rebuild is ready, so that a
// wait for input ends for it (-1 without a watch); DrainWatchWake empties it.
int WatchWakeFd();
void DrainWatchWake();

}  // namespace host
