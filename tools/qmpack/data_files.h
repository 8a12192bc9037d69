// What qmpack's build, check and extract share about an issue's data files:
// the index's lines and entries (index.cpp), a song as the player takes it
// (songs.cpp), the picture file and the contrast of text over it
// (contrast.cpp). Only qmpack's own files include it.
#pragma once
#include <string>
#include <vector>

#include "program/content/line_record.h"
#include "tools/qmpack/qmpack.h"

namespace qmpack {

// What a section menu shows of a title and of an author.
constexpr size_t kMenuTitleChars = 50;
constexpr size_t kMenuAuthorChars = 24;
constexpr size_t kRecord = kLineWidth;

// A string's bytes scrambled (or unscrambled: ScrambleString is its own
// inverse); at most 255 bytes.
Bytes Scrambled(const Bytes& plain);
// A number line of the index: the decimal number and CR LF.
void AppendIndexNumber(Bytes& index, long n);

// Record r of the article lines, unscrambled (lines holds it whole).
Bytes RecordText(const Bytes& lines, long r);

// The index as stored: for each entry its decoded fields, and problems.
struct IndexEntry {
  Bytes title, author;  // labels removed
  long firstLine = 0, endLine = 0;
};
// Reads quillmar.dt0 with the reader's parser (program/content/index_file.h)
// strictly: a problem for each line not as the format writes it, the entries
// up to the first the reader could not read whole.
std::vector<IndexEntry> ParseIndex(const Bytes& bytes, std::vector<std::string>& problems, int count);
// Entries whose lines share records, a problem each: the reader shows such
// articles, but what is read back from them (an extract, an export) would
// repeat the records, up to 66 times each.
void CheckOverlaps(const std::vector<IndexEntry>& entries, std::vector<std::string>& problems);

struct ModuleFacts {
  bool loaded = false;
  std::string refusal;  // why the player refuses it ("" when it loads)
  std::string type;     // the player's name of its format ("xm", "669", ...)
  double seconds = 0;
  int channels = 0;
};
// A song weighed and loaded as the reader's kit does it: its header first,
// then the load within the kit's memory.
ModuleFacts ProbeModule(const Bytes& bytes);
// The file name extension of a song: the player's name of its format.
std::string ModuleKind(const Bytes& bytes);

// The picture file: palette and indices, scrambled.
Bytes PictureFile(const Bytes& palette, const Bytes& indices);
// The lowest contrast of white text over the picture, cell by cell over text
// rows 6 to 24; picture is the unscrambled picture file (palette, screen).
double LowestTextContrast(const Bytes& picture);
// The contrast as "12.34:1", with a remark below 7:1.
std::string ContrastFigure(double contrast);

}  // namespace qmpack
