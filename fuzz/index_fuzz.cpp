// The index reader over an arbitrary quillmar.dt0: it either fills the 66
// records or stops with a run-time error of the file (100 cut short, 106 a
// number that does not convert).
#include <cstdlib>

#include "program/content/article_index.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  fuzzing::Fresh();
  fuzzing::WriteBytes("quillmar.dt0", data, size);
  int code = fuzzing::EndCodeOf(LoadArticleIndex);
  if (code != -1 && code != 100 && code != 106) std::abort();
  return 0;
}
