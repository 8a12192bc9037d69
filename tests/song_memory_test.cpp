// The memory a song takes: the header weighing counts what the player's
// patterns will hold, no more, and a load is held to the kit's memory by
// what it holds at its peak, whichever allocator serves it.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "backends/common/load_budget.h"
#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"
#include "hostile_modules.h"
#include "module_layouts.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kKB = 1024, kMB = 1024 * 1024;

uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// A block the compiler must allocate (it may leave out a pair of new and
// delete, or malloc and free, whose block nothing uses).
template <typename T>
T* Kept(T* p) {
  asm volatile("" : : "g"(p) : "memory");
  return p;
}

openmpt_module* PlayerLoad(const Bytes& song) {
  return openmpt_module_create_from_memory2(song.data(), song.size(), openmpt_log_func_silent, nullptr,
                                            openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
}

// What the player's patterns hold once it has loaded a song (6 bytes a cell).
uint64_t PatternBytesHeld(const Bytes& song) {
  openmpt_module* module = PlayerLoad(song);
  if (!module) return 0;
  uint64_t rows = 0;
  for (int32_t p = 0; p < openmpt_module_get_num_patterns(module); p++)
    rows += static_cast<uint64_t>(openmpt_module_get_pattern_num_rows(module, p));
  uint64_t bytes = rows * static_cast<uint64_t>(openmpt_module_get_num_channels(module)) * 6;
  openmpt_module_destroy(module);
  return bytes;
}

// The byte offset of an XM's first pattern header, and of the one after it.
constexpr size_t kXmPatterns = 60 + 276;
size_t XmSecondPattern(const Bytes& xm) { return kXmPatterns + 9 + (xm[kXmPatterns + 7] | xm[kXmPatterns + 8] << 8); }

// The pattern table of an IT made by layouts::It.
constexpr size_t kItPatternTable = 0xC0 + 2 + 4;

}  // namespace

TEST(SongMemoryTest, TheWeighingCountsThePatternsThePlayerBuilds) {
  struct Case {
    std::string what;
    Bytes song;
  };
  std::vector<Case> cases = {
      {"XM", layouts::Xm()},
      {"XM of 600 patterns of 256 rows of 32 channels", layouts::Xm(32, 600, 256)},
      {"XM of 256 patterns of 256 rows, no instruments", hostile::Xm(32, 256, 256)},
      {"IT", layouts::It()},
      {"IT of 240 patterns of 512 rows", layouts::It(240, 512)},
      {"IT of 250 patterns: 240 are read", layouts::It(250, 64)},
      {"IT on channel 12", layouts::It(8, 100, 12)},
      {"IT of 1,000 patterns at offset 0", hostile::It(1000)},
      {"MPTM of 300 patterns", layouts::Mptm(300)},
  };
  Bytes xm = layouts::Xm(32, 2100, 1);
  for (uint32_t length : {0u, 5u, 64u * 1024u}) {
    Bytes bad = xm;
    layouts::Put32(bad, kXmPatterns, length);
    cases.push_back({"XM of 2,100 patterns whose first header claims " + std::to_string(length) + " bytes", bad});
  }
  Bytes wraps = layouts::Xm(8, 40, 32);
  layouts::Put32(wraps, 60, 0xFFFFFFF0);  // 60 more is 44: the player's sum wraps
  cases.push_back({"XM whose header claims 4 GB", wraps});
  Bytes badPacked = layouts::Xm(8, 40, 32);
  layouts::Put16(badPacked, XmSecondPattern(badPacked) + 7, 0xFFFF);
  cases.push_back({"XM whose second pattern's cells run past the end", badPacked});
  cases.push_back({"XM of 2,100 patterns cut short in its patterns", Bytes(xm.begin(), xm.begin() + 12000)});
  Bytes it = layouts::It(40, 128);
  Bytes badIt = it;
  layouts::Put32(badIt, kItPatternTable + 4 * 3, 0);                                     // no pattern: 64 empty rows
  layouts::Put32(badIt, kItPatternTable + 4 * 5, static_cast<uint32_t>(it.size() + 9));  // past the end: the same
  const size_t pattern = Le32(it, kItPatternTable);
  layouts::Put16(badIt, pattern, 0xFFFF);  // cells past the end
  cases.push_back({"IT with damaged pattern offsets and lengths", badIt});
  Bytes rowsOut = it;
  layouts::Put16(rowsOut, pattern + 2, 2000);           // too many rows: the patterns are left out
  layouts::Put32(rowsOut, kItPatternTable + 4 * 7, 0);  // but for an empty one
  cases.push_back({"IT whose patterns claim 2,000 rows", rowsOut});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    soundkit::ModuleCost cost;
    soundkit::CheckModuleCost(c.song.data(), c.song.size(), cost);
    const uint64_t held = PatternBytesHeld(c.song);
    EXPECT_GT(held, 0u);
    EXPECT_EQ(cost.patternBytes, held);
  }
}

TEST(SongMemoryTest, ALoadIsHeldByWhatItHoldsAtItsPeak) {
  std::vector<void*> blocks;
  blocks.reserve(256);  // (its own block outside the budgets)
  auto freeAll = [&] {
    for (void* p : blocks) std::free(p);
    blocks.clear();
  };
  {
    // Given back as it goes: never more than one block at a time.
    soundkit::LoadBudget budget(1 * kMB);
    for (int i = 0; i < 20; i++) delete[] Kept(new char[600 * kKB]);
    for (int i = 0; i < 20; i++) std::free(Kept(std::calloc(600, kKB)));
    EXPECT_FALSE(budget.Refused());
    EXPECT_GE(budget.Peak(), 600 * kKB);
    EXPECT_LT(budget.Peak(), 700 * kKB);
  }
  {
    // The C allocator's blocks count against operator new's.
    soundkit::LoadBudget budget(1 * kMB);
    blocks.push_back(Kept(std::malloc(300 * kKB)));
    blocks.push_back(Kept(std::realloc(Kept(std::malloc(100 * kKB)), 400 * kKB)));
    EXPECT_GE(budget.Peak(), 700 * kKB);
    EXPECT_LT(budget.Peak(), 900 * kKB);
    EXPECT_THROW(Kept(new char[400 * kKB]), std::bad_alloc);
    EXPECT_EQ(Kept(new (std::nothrow) char[400 * kKB]), nullptr);
    EXPECT_TRUE(budget.Refused());
    freeAll();
  }
  {
    // Small blocks are never refused, however many.
    soundkit::LoadBudget budget(64 * kKB);
    for (int i = 0; i < 200; i++) blocks.push_back(Kept(std::malloc(kKB - 1)));
    EXPECT_FALSE(budget.Refused());
    EXPECT_GE(budget.Peak(), 200 * (kKB - 1));
    freeAll();
  }
  {
    // A refusal is a failed allocation: the new-handler is called first.
    static int calls = 0;
    soundkit::LoadBudget budget(64 * kKB);
    std::set_new_handler([] {
      calls++;
      std::set_new_handler(nullptr);
    });
    EXPECT_THROW(Kept(new char[100 * kKB]), std::bad_alloc);
    EXPECT_EQ(calls, 1);
  }
}

TEST(SongMemoryTest, ASongsLoadIsCountedAndALoadOverTheBudgetIsRefused) {
  // The library's own allocations are counted: a song's peak holds its
  // patterns (the loader's budget counts for one around it too).
  Bytes song = layouts::Xm(32, 600, 256);
  openmpt_module* module = nullptr;
  {
    soundkit::LoadBudget around(soundkit::kMaxModuleLoadBytes);
    ASSERT_EQ(soundkit::LoadModuleWithinBudget(song.data(), song.size(), module), 0);
    EXPECT_FALSE(around.Refused());
    EXPECT_GE(around.Peak(), uint64_t{600} * 256 * 32 * 6);
    EXPECT_LT(around.Peak(), 40 * kMB);
  }
  openmpt_module_destroy(module);

  // A sample that would take more than the budget (an IT-compressed sample
  // claiming 40 million frames of 16 bits, in a file long enough for them):
  // the player goes on without it and returns the song, which is refused.
  Bytes big = layouts::It();
  const size_t sample = Le32(big, 0xC0 + 2);
  big[sample + 0x12] = 0x0B;  // present, 16-bit, compressed
  layouts::Put32(big, sample + 0x30, 40'000'000);
  big.resize(big.size() + 5 * kMB, 0);
  {
    soundkit::LoadBudget budget(soundkit::kMaxModuleLoadBytes);
    module = PlayerLoad(big);
    EXPECT_TRUE(budget.Refused());
    EXPECT_LT(budget.Peak(), 8 * kMB);
    ASSERT_NE(module, nullptr) << "the player returns the song without its sample";
    openmpt_module_destroy(module);
  }
  EXPECT_EQ(soundkit::LoadModuleWithinBudget(big.data(), big.size(), module), 4);
  EXPECT_EQ(module, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// The program's operator new hands over to the sanitizer's, whose checks
// stay on: a block of new[] freed with delete is reported.
TEST(SongMemoryTest, TheSanitizerStillTellsNewArrayFromNew) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        int* block = Kept(new int[4]);
        delete block;
      },
      "alloc-dealloc-mismatch");
}
#endif
