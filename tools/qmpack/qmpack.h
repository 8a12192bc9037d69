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

// Every error of a build at once (what() holds them a line each), and the
// notes made on the way.
struct BuildErrors : InputError {
  std::vector<std::string> errors, notes;
  BuildErrors(std::vector<std::string> e, std::vector<std::string> n)
      : InputError(Join(e)), errors(std::move(e)), notes(std::move(n)) {}
  static std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
  }
};

// The data files of an issue, by file name.
struct IssueFiles {
  std::vector<std::pair<std::string, Bytes>> files;
  // What the build remarked on: long titles and authors, tabs expanded, a
  // byte-order mark skipped, articles nobody can reach.
  std::vector<std::string> notes;
  int articleCount = 0;
  // For each article in the order of its number: the file its text came
  // from and the line of that file each of its records starts on.
  struct Places {
    std::string file, title;
    std::vector<long> lines;
  };
  std::vector<Places> places;
};

// The issue folder's note of how its sources were written (the articles'
// file names when they were articles/*.txt), for qmpack extract; the reader
// does not read it.
inline constexpr char kSourcesFileName[] = "sources.toml";

// How much an input may hold: bytes (and lines, when not 0); what names it
// in the message ("an article").
struct Limit {
  size_t bytes;
  size_t lines;
  const char* what;
};
inline constexpr Limit kManifestLimit{256 * 1024, 0, "a manifest"};
inline constexpr Limit kArticleLimit{4 * 1024 * 1024, 32768, "an article"};
inline constexpr Limit kPictureLimit{16 * 1024 * 1024, 0, "a picture"};
inline constexpr Limit kSongLimit{4 * 1024 * 1024, 0, "a song"};
inline constexpr Limit kIndexLimit{1024 * 1024, 0, "an index"};
inline constexpr Limit kLayoutLimit{16 * 1024, 0, "a layout file"};
inline constexpr Limit kLinesLimit{32768 * 80, 0, "an issue's article lines (32,768 records)"};
inline constexpr Limit kPictureFileLimit{307968, 0, "a picture file"};
inline constexpr Limit kDriverLimit{4096, 0, "a sound driver file"};
inline constexpr Limit kExportLimit{256 * 1024 * 1024, 0, "an export or an extract"};

// Reads a regular file as a stream, refusing at the first byte (or line)
// past the limit, and anything that is not a regular file (a folder, a
// FIFO, a device), without waiting. Throws InputError naming the file.
Bytes ReadLimited(const fs::path& path, const Limit& limit);
// The source files a build read or looked for, in the order first met
// (ReadLimited and InsideSources note every path they are given): what a
// live preview watches, through `qmpack build --inputs FILE`.
void NoteSourceFile(const fs::path& path);
const std::vector<fs::path>& SourceFilesNoted();
// Writes them into file, each path followed by a NUL byte (WriteFile).
void WriteSourceList(const fs::path& file);
// Where path really leads, links resolved; InputError when that is outside
// the source folder src (where names the manifest entry). The build opens
// its sources through source_files.h, which needs this only on Windows.
fs::path InsideSources(const fs::path& src, const fs::path& path, const std::string& where);
// The manifest's shape before it is parsed: InputError when a key has more
// than 8 dotted parts or a part more than 128 bytes, or tables and arrays
// nest deeper than 8.
void CheckManifestShape(const std::string& text, const std::string& name);

// One line of the index: the length byte, the label and the text scrambled
// as one string, the line end. InputError (naming where) when label and text
// pass 255 bytes, the most a length byte counts.
void AppendIndexLine(Bytes& index, const std::string& label, const Bytes& text, const std::string& where);

// Reads the sources under src (manifest.toml and what it names) and makes
// the data files; strict: a character written as its near text is an
// error. Throws InputError (BuildErrors: all of the build's).
IssueFiles BuildIssue(const fs::path& src, bool strict = false);
// Writes the files (names relative to out, at most one folder deep:
// "articles/07.html") into a new folder beside out, then swaps the two (out
// is the old output or the new one, never a mix). Other files in out, and in
// a folder of out the output has too, are kept; any other folder in out is
// refused. Nothing is written through a link or into an existing file, and
// nothing is left behind on failure.
void WriteFolder(const std::vector<std::pair<std::string, Bytes>>& files, const fs::path& out);
void WriteIssue(const IssueFiles& issue, const fs::path& out);
// An issue's layout (quillmar.dt6) as bytes of code page 437, font codes
// included (layout.h reads and writes it).
struct LayoutText {
  Bytes title;
  int articleCount = 0;
  struct Line {
    Bytes label;
    int article = 0;  // 0: a section
    Bytes name;       // the section menu's heading
    std::vector<int> items;
  };
  std::vector<Line> lines;
  std::vector<Bytes> closing;
};

// An export's or an extract's files, gathered before any is written; Add
// throws InputError once they would pass kExportLimit.
struct OutputFiles {
  std::vector<std::pair<std::string, Bytes>> files;
  size_t bytes = 0;
  void Add(const std::string& name, Bytes data);
};
// An issue's data files read back: each article's title and author and its
// lines (80-byte records, unscrambled: code page 437 with the font codes),
// articles 1 to 66 in order; the picture's palette and indices.
struct IssueText {
  struct Article {
    Bytes title, author;
    std::vector<Bytes> lines;
  };
  std::vector<Article> articles;
  Bytes palette, indices;
  // The issue's own layout when it has the file, else issue 1's.
  LayoutText layout;
  bool ownLayout = false;
};
IssueText ReadIssueText(const fs::path& issue);
// One line for a build that succeeded: articles, lines, colours of the
// picture, the lowest contrast of white text over it.
std::string BuildSummary(const IssueFiles& issue);
// Writes a file (replacing one of that name, never through a link), every
// write checked; InputError naming the file when one fails.
void WriteFile(const fs::path& path, const Bytes& bytes);
// A fresh private folder name-XXXXXX in the system's temporary folder;
// empty when none can be made.
fs::path NewScratchFolder(const std::string& name);
// A fresh private folder name-XXXXXX inside parent; InputError when none can
// be made.
fs::path NewFolderIn(const fs::path& parent, const std::string& name);
// Turns an issue's data files back into sources under out (WriteFolder).
void ExtractIssue(const fs::path& issue, const fs::path& out);
// Writes an issue as a static site under out (export.cpp, through WriteFolder): index.html, one
// page per article (articles/NN.html), the picture and a style sheet; with
// plainText, index.txt and articles/NN.txt instead.
void ExportIssue(const fs::path& issue, const fs::path& out, bool plainText);
// The files ExportIssue writes, gathered and not written.
OutputFiles ExportFiles(const fs::path& issue, bool plainText);
// The issue's name as its export's pages give it: issue 1's, or its own
// title without " - Main Menu", font codes left out (export.cpp).
std::string IssueTitle(const IssueText& issue);
// A text of the layout as UTF-8, font codes left out, blanks at either end
// trimmed.
std::string LayoutWords(const Bytes& text);
// Writes a small issue's sources into dir (new or empty): a commented
// manifest with a title, three menu lines and two sections, five articles,
// a picture, a song and a closing screen (new_issue.cpp).
void NewIssue(const fs::path& dir);
// Writes the web edition of the issue in issue into out: the reader's web
// build (web, or the one found beside qmpack or in the build tree) with the
// issue's files packed in; answers the site's bytes (site.cpp).
size_t WriteSite(const fs::path& issue, const fs::path& out, const fs::path& web = {});
// The files WriteSite writes, gathered and not written; throws InputError
// naming the places looked in when there is no web build.
std::vector<std::pair<std::string, Bytes>> SiteFiles(const fs::path& issue, const fs::path& web = {});
// Where the reader's web build is: the folder given, else the one installed
// beside qmpack (an install's share/quillmar/web; the web folder beside
// qmpack.exe in the Windows edition), else the build tree's; empty when
// there is none (looked then lists the places looked in).
fs::path FindWebBuild(const fs::path& given, std::string& looked);
// The folder of the running qmpack (an install's share/ is beside it).
fs::path ProgramFolder();
// Checks an issue's data files (or its sources, built in memory first);
// prints problems and figures; with style, also what the house style finds
// in the articles (a line copied into another article, a line ending
// mid-sentence before a blank line, a sentence said twice), by file and
// line. Answers the number of problems and findings.
int CheckIssue(const fs::path& issue, std::ostream& report, bool style = false);

// Text of one source line (UTF-8 with the font-code markup) as code page 437
// bytes; InputError with the first fault, where naming the line (text.h
// gathers every fault of a file).
Bytes EncodeLine(const std::string& utf8, const std::string& where);
// A record's bytes back to a source line (trailing spaces dropped).
std::string DecodeLine(const Bytes& bytes);
// A title, an author or a text of the layout as source text: markup as in
// articles, blanks at the end kept.
std::string DecodeTitle(const Bytes& bytes);
// Code page 437 to UTF-8 without markup (control bytes as {xHH}).
std::string DecodePlain(const Bytes& bytes);

// The picture: a PNG of 640 x 480 to the 768 palette bytes (6-bit) and the
// 307,200 indices (1 to 127; 0 is black), and back.
void PictureFromPng(const fs::path& png, Bytes& palette, Bytes& indices);
void PictureFromPngBytes(const Bytes& png, const std::string& name, Bytes& palette, Bytes& indices);
void PictureToPng(const fs::path& png, const Bytes& palette, const Bytes& indices);
Bytes PictureToPngBytes(const Bytes& palette, const Bytes& indices);

}  // namespace qmpack
