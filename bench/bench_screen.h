// The scene the reader benchmarks and instruction counts draw in: a folder
// with an index and an article, the screen up with its cache filled, the
// pointer shown.
#pragma once
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "program/cache/screen_cache.h"
#include "program/cache/xms.h"
#include "program/content/article_index.h"
#include "program/content/line_record.h"
#include "program/graphics/video_surface.h"
#include "program/input/pointer.h"
#include "backends/common/pc.h"
#include "pc/mouse_driver.h"
#include "program/shell/program.h"

namespace benchscreen {

namespace fs = std::filesystem;

// The reference copy's two screens, each on a cache line's boundary as a
// frame buffer is. glibc copies 307,200 bytes with `rep movsb`, which some
// processors run many times slower into a destination off a cache line (an
// AMD EPYC here: 105 us against 8 us, 16 bytes off, as a std::vector's
// buffer is).
struct CopyBuffers {
  alignas(64) uint8_t from[pc::kScreenBytes];
  alignas(64) uint8_t to[pc::kScreenBytes];
  CopyBuffers() {
    std::memset(from, 7, sizeof from);
    std::memset(to, 0, sizeof to);
  }
};

// A folder with a 66-entry index and 18 full lines for article 1.
struct BenchFolder {
  fs::path path;
  // The working directory before the change, which the destructor goes back to.
  fs::path previous;
  BenchFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/quillmar-bench-XXXXXX";
    path = mkdtemp(pattern);
    previous = fs::current_path();
    // The benchmarks name the data files without a path, so the folder has to be the current one
    // while they run.
    fs::current_path(path);
    std::vector<uint8_t> index;
    // Four lines an article, each ended by 13 10: title and author scrambled behind a length byte,
    // then 0 and 17 as plain digits.
    for (int n = 1; n <= kArticleCount; n++) {
      for (const char* label : {"Title: A title of some thirty characters", "Author: Someone/Group"}) {
        CountedString s = MakeString(label);
        ScrambleString(s);
        index.push_back(s.length);
        index.insert(index.end(), s.chars, s.chars + s.length);
        index.push_back(13);
        index.push_back(10);
      }
      for (const char* number : {"0", "17"}) {
        index.insert(index.end(), number, number + std::strlen(number));
        index.push_back(13);
        index.push_back(10);
      }
    }
    std::ofstream(path / "quillmar.dt0", std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    std::ofstream lines(path / "quillmar.dt2", std::ios::binary);
    for (int i = 0; i < 18; i++) {
      CountedString s{};
      // Stays within 'A' to 'z': for i = 0, k = 9 gives 63 % 58 = 5, an 'F'.
      for (int k = 0; k < 80; k++) AppendChar(s, static_cast<uint8_t>('A' + (k * 7 + i) % 58));
      ScrambleString(s);
      // Records are a bare 80 bytes, with neither length byte nor line end, 1440 in all.
      lines.write(reinterpret_cast<const char*>(s.chars), 80);
    }
  }
  ~BenchFolder() {
    // Leaves the folder before deleting it, so the process doesn't stay in a removed directory.
    fs::current_path(previous);
    fs::remove_all(path);
  }
};

// Graphics up, the cache filled from a patterned screen, the pointer shown.
inline void StartScreen() {
  pc::ResetDevices();
  ResetProgramState();
  XmsInitialise();
  SetupVideo();
  AllocateScreenCache();
  // Values run from 1 to 127 and start again at i = 127, so no pixel is 0.
  for (uint32_t i = 0; i < pc::kScreenBytes; i++) pc::machine.vram[i] = static_cast<uint8_t>(1 + i % 127);
  for (uint8_t bank = 0; bank < 4; bank++) {
    // The window is moved to each bank before that bank is cached; the bottom strip is taken while
    // bank 3 is still selected.
    SetWindow(bank);
    CacheBank(bank);
    if (bank == 3) CacheBottomStrip();
  }
  SetWindow(0);
  PreparePointerBitmap();
  Pointer.x = 640;
  Pointer.y = 480;
  SeedPointerSaveUnder();
  MouseReset();
  InitMouse();
  ConfinePointer(0, 96, 2560, 383);
}

// The loop reads all 80 bytes of the array, the last being the literal's terminating zero, so a
// shorter sentence would be read past its end.
inline CountedString FullLine() {
  CountedString s{};
  const char text[] = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS! ";
  for (int i = 0; i < 80; i++) AppendChar(s, static_cast<uint8_t>(text[i]));
  return s;
}

}  // namespace benchscreen
