// quillmar_count OPERATION N: performs one of the reader's hot paths N times
// on the simulated PC, for an instruction count under callgrind, which does
// not vary with the machine's load as CPU time does. The cost of one
// operation is the difference between runs with two values of N, divided by
// their difference (tools/bench/figures.py does this).
//   pageturn  RestoreScreen and a page of 18 full lines in font 7, the bar
//   drawtext  one line of 80 characters in font 7
//   drawtext-pixels  the same line through PutPixel for every pixel
//   restore   RestoreScreen and RestoreBottomStrip
//   copy      a plain copy of the 307,200 bytes of the screen
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_screen.h"
#include "program/graphics/text.h"
#include "program/reader/page.h"

volatile uint8_t sink;  // keeps the copies from being left out

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillmar_count pageturn|drawtext|drawtext-pixels|restore|copy N\n");
    return 2;
  }
  const char* op = argv[1];
  long n = std::atol(argv[2]);
  benchscreen::BenchFolder folder;
  benchscreen::StartScreen();
  LoadArticleIndex();
  CountedString file = MakeString("quillmar.dt2");
  CountedString line = benchscreen::FullLine();
  auto copy = std::make_unique<benchscreen::CopyBuffers>();
  currentFont = 7;
  for (long i = 0; i < n; i++) {
    if (std::strcmp(op, "pageturn") == 0) {
      RestoreScreen();
      RenderPage(1, 0, 17, 17, 7, true, file);
    } else if (std::strcmp(op, "drawtext") == 0) {
      DrawText(0, 10, 130, line, 0);
    } else if (std::strcmp(op, "drawtext-pixels") == 0) {
      DrawTextByPixels(0, 10, 130, line, 0);
    } else if (std::strcmp(op, "restore") == 0) {
      RestoreScreen();
      RestoreBottomStrip();
    } else if (std::strcmp(op, "copy") == 0) {
      std::memcpy(copy->to, copy->from, pc::kScreenBytes);
      sink = copy->to[static_cast<size_t>(i) % pc::kScreenBytes];
    } else {
      std::fprintf(stderr, "quillmar_count: no operation %s\n", op);
      return 2;
    }
  }
  return 0;
}
