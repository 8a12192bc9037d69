// Picture input: arbitrary bytes as the PNG. It is refused with an
// input error, or read as 768 palette bytes of 6-bit values and 307,200
// indices.
#include <cstdlib>

#include "fuzz_support.h"
#include "tools/qmpack/qmpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchDir();
  fuzzing::WriteBytes("picture.png", data, size);
  qmpack::Bytes palette, indices;
  try {
    qmpack::PictureFromPng("picture.png", palette, indices);
  } catch (const qmpack::InputError&) {
    return 0;
  }
  if (palette.size() != 768 || indices.size() != 640u * 480u) std::abort();
  for (uint8_t v : palette)
    if (v > 63) std::abort();
  return 0;
}
