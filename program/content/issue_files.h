// The files an issue is made of, by the names the reader opens and qmpack
// writes.
#pragma once

inline constexpr char kIndexFileName[] = "quillmar.dt0";
inline constexpr char kPictureFileName[] = "quillmar.dt1";
inline constexpr char kLinesFileName[] = "quillmar.dt2";
// Songs 1 to 3 (the keys 1 to 3 choose them).
inline constexpr int kSongCount = 3;
inline constexpr const char* kSongFileNames[kSongCount] = {"quillmar.dt3", "quillmar.dt4", "quillmar.dt5"};
// The issue's own layout (program/content/issue_layout.h); without it the
// reader shows issue 1's.
inline constexpr char kLayoutFileName[] = "quillmar.dt6";
