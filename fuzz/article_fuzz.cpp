// An article file of articles/ as qmpack reads it: its front matter, its
// text in UTF-8 or code page 437, wrapped or not (the first byte of the
// input chooses: bit 0 wrap, bit 1 cp437), in a source folder whose
// manifest has no [[article]] tables. Building makes the issue's data
// files, each record at most 80 bytes, or refuses with an input error;
// nothing else escapes.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "tests/issue_fixture.h"
#include "tools/qmpack/qmpack.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeSources() {
  fs::path src = fs::path(fuzzing::EnterScratchDir()) / "src";
  fixture::WriteSmallIssue(src, {}, "title = \"Fuzz\"", "", false);
  return src;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path src = MakeSources();
  if (size == 0) return 0;
  std::string manifest =
      "[issue]\npicture = \"picture.png\"\n"
      "songs = [\"music/tune.mod\", \"music/tune.mod\", \"music/tune.mod\"]\n";
  if (data[0] & 1) manifest += "wrap = true\n";
  if (data[0] & 2) manifest += "encoding = \"cp437\"\n";
  Write(src / "manifest.toml", manifest + "[[menu]]\nlabel = \"A\"\narticle = \"a.txt\"\n");
  Write(src / "articles/a.txt", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    qmpack::IssueFiles issue = qmpack::BuildIssue(src);
    for (const auto& [name, bytes] : issue.files)
      if (name == "quillmar.dt2" && (bytes.empty() || bytes.size() % 80 != 0)) std::abort();
  } catch (const qmpack::InputError&) {}
  return 0;
}
