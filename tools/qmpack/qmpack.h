// qmpack: an issue's sources to its data files and back, and a check of the
// data files against their formats.
#pragma once
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qmpack {

namespace fs = std::filesystem;

// A bad input: the message names the file (and the line where there is one).
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// The data files of an issue, by file name.
struct IssueFiles {
  std::vector<std::pair<std::string, Bytes>> files;
};

// Reads the sources under src (manifest.toml and what it names) and makes
// the data files. Throws InputError.
IssueFiles BuildIssue(const fs::path& src);
// Writes the files into out: each beside its target first, all renamed into
// place at the end; nothing is left behind on failure.
void WriteIssue(const IssueFiles& issue, const fs::path& out);
// Turns an issue's data files back into sources under out.
void ExtractIssue(const fs::path& issue, const fs::path& out);
// Checks an issue's data files; prints problems and figures; answers the
// number of problems.
int CheckIssue(const fs::path& issue, std::ostream& report);

// Text of one source line (UTF-8 with the font-code markup) as code page 437
// bytes; where names the file and line for messages.
Bytes EncodeLine(const std::string& utf8, const std::string& where);
// A record's bytes back to a source line (trailing spaces dropped).
std::string DecodeLine(const Bytes& bytes);
// Plain text (titles, authors): UTF-8 to code page 437 without markup.
Bytes EncodePlain(const std::string& utf8, const std::string& where);
std::string DecodePlain(const Bytes& bytes);

// The picture: a PNG of 640 x 480 to the 768 palette bytes (6-bit) and the
// 307,200 indices (1 to 127; 0 is black), and back.
void PictureFromPng(const fs::path& png, Bytes& palette, Bytes& indices);
void PictureToPng(const fs::path& png, const Bytes& palette, const Bytes& indices);

}  // namespace qmpack
