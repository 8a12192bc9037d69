// qmpack's manifest: arbitrary text as manifest.toml in a source folder that
// holds 66 short articles, a picture and three songs under the names both the
// sample issue and the test fixture use. Building either makes the issue's
// data files or refuses with an input error; nothing else escapes.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "tests/issue_fixture.h"
#include "tools/qmpack/qmpack.h"

namespace {

namespace fs = std::filesystem;

// The sources, made once. The picture is a paletted PNG of exact 6-bit
// colours, which qmpack takes as it stands (no colour reduction per input).
fs::path MakeSources() {
  fs::path src = fs::path(fuzzing::EnterScratchDir()) / "src";
  fixture::WriteIssueSources(src);
  qmpack::Bytes palette(768), indices(640u * 480u);
  for (size_t i = 3; i < palette.size(); i++) palette[i] = static_cast<uint8_t>((i * 7) % 64);
  for (size_t i = 0; i < indices.size(); i++) indices[i] = static_cast<uint8_t>(1 + (i / 640 + i) % 127);
  qmpack::PictureToPng(src / "picture.png", palette, indices);
  for (const char* song : {"music/song1.xm", "music/song2.xm", "music/song3.xm"})
    fs::copy_file(src / "music/a.mod", src / song, fs::copy_options::overwrite_existing);
  return src;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path src = MakeSources();
  {
    std::ofstream out(src / "manifest.toml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    qmpack::IssueFiles issue = qmpack::BuildIssue(src);
    if (issue.files.empty()) std::abort();
  } catch (const qmpack::InputError&) {}
  return 0;
}
