#include "backends/common/text_record.h"

#include <algorithm>
#include <cstring>

#include "backends/common/cp437.h"
#include "backends/common/pc.h"
#include "backends/common/pointer_actions.h"
#include "pc/screen_text.h"

namespace pc {

namespace {

struct Cell {
  uint8_t character = 0;  // 0: nothing drawn here
  uint8_t font = 0;
};

struct Record {
  Cell cells[kTextRecordRows][kTextRecordColumns];
  View view;
  int16_t pageOffset = 0;
  bool wipedSincePage = true;  // the page area was rewritten since the last page began
  uint32_t generation = 0;
};

Record record;

// The mirror.
MirrorOutput mirror = nullptr;
uint32_t mirroredGeneration = ~0u;
std::string mirroredText;
int mirroredHighlight = -1;
int candidateHighlight = -1;
uint64_t candidateFrame = 0;
uint32_t settlingGeneration = ~0u;  // the text on screen since settlingFrame
uint64_t settlingFrame = 0;

// Frames a screen or a highlight must last to be mirrored.
constexpr uint64_t kSettledFrames = 2;

constexpr int kFirstPageRow = 6;
constexpr int kLastPageRow = 23;

std::string Utf8FromCp437(const uint8_t* chars, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; i++) {
    uint8_t c = chars[i];
    if (c < 32 || c == 0xFF) c = ' ';
    cp437::AppendUtf8(out, cp437::ToUnicode(c));
  }
  return out;
}

std::string Trimmed(std::string s) {
  size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  size_t end = s.find_last_not_of(' ');
  return s.substr(start, end - start + 1);
}

bool PageView() { return record.view.kind == View::kPage; }

void Changed() { record.generation++; }

// A cell is gone when the write covers the middle of its glyph: the pixel
// (8c + 3, 16r + 10). The descenders a neighbouring band may cover do not
// count.
bool Covers(uint32_t start, uint32_t end, int row, int column) {
  uint32_t y = static_cast<uint32_t>(16 * row + 10);
  if (y >= 480) return false;
  uint32_t at = y * 640u + static_cast<uint32_t>(8 * column + 3);
  return at >= start && at < end;
}

}  // namespace

std::vector<TextRun> TextRuns() {
  std::vector<TextRun> runs;
  for (int r = 0; r < kTextRecordRows; r++) {
    for (int c = 0; c < kTextRecordColumns;) {
      const Cell& first = record.cells[r][c];
      if (first.character == 0) {
        c++;
        continue;
      }
      TextRun run;
      run.row = r;
      run.column = c;
      run.font = first.font;
      while (c < kTextRecordColumns && record.cells[r][c].character != 0 && record.cells[r][c].font == first.font)
        run.text += static_cast<char>(record.cells[r][c++].character);
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

std::string TextRowUtf8(int row) {
  if (row < 0 || row >= kTextRecordRows) return "";
  uint8_t chars[kTextRecordColumns];
  int length = 0;
  for (int c = 0; c < kTextRecordColumns; c++) {
    chars[c] = record.cells[row][c].character;
    if (chars[c] != 0 && chars[c] != ' ' && chars[c] != 0xFF) length = c + 1;
  }
  return Utf8FromCp437(chars, static_cast<size_t>(length));
}

const View& CurrentView() { return record.view; }
uint32_t TextRecordGeneration() { return record.generation; }

std::string ViewHeading() {
  const View& v = record.view;
  if (v.kind == View::kNone) return "";
  if (v.kind == View::kScreen) {
    for (int r = 0; r < kTextRecordRows; r++) {
      std::string line = Trimmed(TextRowUtf8(r));
      if (!line.empty()) return line;
    }
    return "";
  }
  std::string heading;
  if (!v.section.empty()) heading = v.section + " - ";
  if (!v.menu) heading += v.title + " - ";
  return heading + "page " + std::to_string(v.page) + " of " + std::to_string(v.pages);
}

std::string ViewWindowTitle() {
  const View& v = record.view;
  if (v.kind == View::kNone) return "Quillmar";
  if (v.kind == View::kScreen) {
    std::string top = ViewHeading();
    return top.empty() ? "Quillmar" : top;
  }
  std::string name = v.menu ? v.section : v.title;
  return "Quillmar - " + (name.empty() ? std::string() : name + " - ") + "page " + std::to_string(v.page) + " of " +
         std::to_string(v.pages);
}

void TextOnScreenRows(int& first, int& last) {
  first = PageView() ? kFirstPageRow : 0;
  last = PageView() ? kLastPageRow : kTextRecordRows - 1;
}

std::string TextOnScreen() {
  int first = 0, last = 0;
  TextOnScreenRows(first, last);
  std::vector<std::string> rows;
  for (int r = first; r <= last; r++) rows.push_back(TextRowUtf8(r));
  size_t begin = 0, end = rows.size();
  while (begin < end && rows[begin].empty()) begin++;
  while (end > begin && rows[end - 1].empty()) end--;
  std::string out;
  for (size_t i = begin; i < end; i++) out += rows[i] + "\n";
  return out;
}

int HighlightedRow() {
  const uint8_t* dac = machine.dac;
  const uint8_t* white = dac + 3 * 128;
  if (white[0] != 63 || white[1] != 63 || white[2] != 63) return -1;  // faded, or not our palette
  for (int r = kFirstPageRow; r <= kLastPageRow; r++) {
    const uint8_t* e = dac + 3 * (123 + r);
    if (e[0] == 63 && e[1] == 63 && e[2] == 0) return r;
  }
  return -1;
}

void TextRecordClear() {
  std::memset(record.cells, 0, sizeof record.cells);
  record.view = View{};
  record.wipedSincePage = true;
  Changed();
}

void TextRecordVideoWritten(uint32_t vramOffset, uint32_t length) {
  uint32_t end = vramOffset + length;
  bool any = false;
  // Each row's probe points lie on one pixel line, 8 pixels apart: only the
  // columns whose probe the write covers are looked at (the restores move
  // 64 KB at a time, a page turn five of them).
  for (int r = 0; r < kTextRecordRows; r++) {
    uint32_t y = static_cast<uint32_t>(16 * r + 10);
    if (y >= 480) break;
    uint32_t base = y * 640u + 3;  // column 0's probe
    if (base >= end || base + 8u * (kTextRecordColumns - 1) < vramOffset) continue;
    uint32_t first = vramOffset > base ? (vramOffset - base + 7) / 8 : 0;
    uint32_t last = std::min<uint32_t>((end - 1 - base) / 8, kTextRecordColumns - 1);
    for (uint32_t c = first; c <= last; c++)
      if (record.cells[r][c].character != 0) {
        record.cells[r][c] = Cell{};
        any = true;
      }
  }
  if (Covers(vramOffset, end, kFirstPageRow, 0)) record.wipedSincePage = true;
  if (any) Changed();
}

void SetTextMirror(MirrorOutput out) {
  mirror = out;
  mirroredGeneration = settlingGeneration = ~0u;
  mirroredText.clear();
  mirroredHighlight = candidateHighlight = -1;
}

void TextRecordSettled() {
  if (!mirror || !machine.graphics) return;
  if (record.generation != settlingGeneration) {
    settlingGeneration = record.generation;
    settlingFrame = machine.frame;
  }
  // While a key moves the pointer about, the pages and rows it passes are
  // not what the reader chose; nor is a screen that is gone within two
  // frames.
  if (PointerActionsBusy() || machine.frame < settlingFrame + kSettledFrames) return;
  std::string out;
  if (record.generation != mirroredGeneration) {
    mirroredGeneration = record.generation;
    std::string text = ViewHeading() + "\n" + TextOnScreen();
    if (record.view.kind != View::kNone && text != mirroredText) {
      mirroredText = text;
      out = text + "\n";
      // The highlight starts afresh on a new screen.
      mirroredHighlight = -1;
      candidateHighlight = -2;
    }
  }
  // A highlight counts once it has lasted two frames: a row the palette
  // keeps from the screen before is gone by then.
  int highlight = HighlightedRow();
  if (highlight != candidateHighlight) {
    candidateHighlight = highlight;
    candidateFrame = machine.frame;
  }
  if (machine.frame >= candidateFrame + kSettledFrames) {
    bool menu = record.view.kind == View::kScreen || (PageView() && record.view.menu);
    if (menu && highlight != mirroredHighlight) {
      std::string line = Trimmed(TextRowUtf8(highlight));
      if (highlight >= 0 && !line.empty()) out += "> " + line + "\n";
    }
    mirroredHighlight = highlight;
  }
  if (!out.empty()) mirror(out);
}

bool TextMirrorUnsettled() {
  return mirror && machine.graphics &&
         (record.generation != mirroredGeneration || HighlightedRow() != mirroredHighlight);
}

}  // namespace pc

using pc::record;

void ScreenTextDrawn(uint16_t col, uint16_t row, uint8_t font, const uint8_t* chars, uint8_t length) {
  if (record.wipedSincePage && record.view.kind != pc::View::kScreen) {
    // Text over a freshly restored screen that is not a page: the main menu.
    record.view = pc::View{};
    record.view.kind = pc::View::kScreen;
  }
  uint32_t c = col, r = row;
  for (int i = 0; i < length; i++) {
    uint8_t ch = chars[i];
    if (ch >= 1 && ch <= 7) {
      font = ch;
    } else if (ch == 13) {
      r++;
      c = col;
    } else if (ch >= 32) {
      if (r < pc::kTextRecordRows && c < pc::kTextRecordColumns) record.cells[r][c] = pc::Cell{ch, font};
      c++;
    }
  }
  pc::Changed();
  pc::View& v = record.view;
  if (v.kind == pc::View::kPage && v.menu && record.pageOffset == 0 && row == pc::kFirstPageRow)
    v.section = pc::Trimmed(pc::TextRowUtf8(pc::kFirstPageRow));
}

void ScreenTextPage(bool menu, const uint8_t* title, uint8_t titleLength, int16_t pageOffset, int16_t last,
                    int16_t total) {
  pc::View before = record.view;
  pc::View& v = record.view;
  v = pc::View{};
  v.kind = pc::View::kPage;
  v.menu = menu;
  if (before.kind == pc::View::kPage) v.section = before.section;
  if (!menu) v.title = pc::Trimmed(pc::Utf8FromCp437(title, titleLength));
  // Page n is the page that holds the page's last line, counting pages of
  // 18 lines from the start; the clamped last page is page m.
  int lastLine = pageOffset + last;
  v.pages = total > 0 ? total / 18 + 1 : 1;
  v.page = lastLine > 0 ? lastLine / 18 + 1 : 1;
  if (v.page > v.pages) v.page = v.pages;
  record.pageOffset = pageOffset;
  record.wipedSincePage = false;
  pc::Changed();
}
