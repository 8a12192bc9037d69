// A page of line records over an arbitrary quillmar.dt2. The input's first
// eight bytes are the article's index record and how the pager got to the
// page (so every page offset the pager can reach is tried); the rest is the
// file. A bad record number or a short file stops the program with a
// run-time error; anything else must draw the page and close the file.
#include <cstdlib>
#include <cstring>

#include "program/content/article_index.h"
#include "fuzz_graphics.h"
#include "fuzz_support.h"
#include "program/reader/page.h"

namespace {

int16_t Int16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 8;
  if (size < kHeader) return 0;
  fuzzing::EnterScratchDir();
  fuzzing::Fresh();
  if (fuzzing::EndCodeOf(fuzzing::StartGraphics) != -1) std::abort();

  uint8_t article = static_cast<uint8_t>(data[0] % (kArticleCount + 1));
  ArticleIndex[article].firstLine = Int16(data + 1);
  ArticleIndex[article].endLine = Int16(data + 3);
  uint8_t forward = data[5] % 16;  // pages pushed forward
  uint8_t back = data[6] % 4;      // then pages pushed back
  uint8_t fontCode = static_cast<uint8_t>(1 + data[7] % 7);
  fuzzing::WriteBytes("quillmar.dt2", data + kHeader, size - kHeader);

  // The pager's arithmetic, step by step.
  int16_t total = static_cast<int16_t>(ArticleIndex[article].endLine - ArticleIndex[article].firstLine);
  int16_t last = total > 17 ? 17 : total;
  bool lastPageReached = last == total;
  int16_t pageOffset = 0;
  bool restoreStrip = false;
  for (int i = 0; i < forward && !lastPageReached; i++) {
    pageOffset = static_cast<int16_t>(pageOffset + 18);
    if (pageOffset + 18 > total) {
      pageOffset = static_cast<int16_t>(total - 17);
      lastPageReached = true;
    }
    restoreStrip = lastPageReached;
  }
  for (int i = 0; i < back && pageOffset > 0; i++) {
    pageOffset = static_cast<int16_t>(pageOffset - 18);
    if (pageOffset < 0) pageOffset = 0;
    restoreStrip = true;
  }

  if (pageOffset > 0 || restoreStrip) RestoreScreen();
  int code = fuzzing::EndCodeOf(
      [&] { RenderPage(article, pageOffset, last, total, fontCode, restoreStrip, MakeString("quillmar.dt2")); });
  if (code == -1) {
    // The page was drawn and its file closed: the only handle is free again.
    uint16_t handle = 0;
    if (DosOpen("quillmar.dt2", kDosRead, handle) != 0 || handle != 5) std::abort();
    DosClose(handle);
  }
  return 0;
}
