// quillmar --watch SRC: a live preview of an issue's sources. SRC is built
// with qmpack into a private folder and the reader reads it; whenever a file
// of SRC is saved it is built again into a fresh folder beside the last, and
// the program, told that its issue was replaced (DosIssueReplaced), reads it
// again and draws the view it shows anew, the music going on. A build that
// fails leaves the last good issue on screen: its errors go to standard
// error, the first one into the window's title.
#pragma once
#include <string>

namespace host {

// Builds src the first time, synchronously; answers the folder to read (an
// issue of its own in a private folder), or "" after writing the build's
// errors to stderr. Then starts the watch.
std::string StartWatch(const std::string& src);
// Stops the watch and removes the private folder (the end of the run).
void StopWatch();
// The window's title while a build error stands ("Quillmar - build error:
// ..."), else title as it is.
std::string WatchTitle(const std::string& title);
// A descriptor that becomes readable when a rebuild is ready, so that a
// wait for input ends for it (-1 without a watch); DrainWatchWake empties it.
int WatchWakeFd();
void DrainWatchWake();

}  // namespace host
