// What a module will cost the kit's loader, told from its header before it
// is loaded: the loader builds every pattern the header claims (rows x
// channels cells), so a small file can claim gigabytes. Weighed here are the
// layouts whose headers can claim that much, or whose channels they give:
// MOD with a channel tag, XM, S3M and IT. Every other layout the player reads
// passes on to the loader, which bounds it as it loads (module_load.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace soundkit {

enum class ModuleFormat { kUnknown, kMod, kXm, kS3m, kIt };

struct ModuleCost {
  ModuleFormat format = ModuleFormat::kUnknown;
  uint32_t channels = 0;      // as the header gives them (the most for S3M and IT)
  uint64_t patternCells = 0;  // rows x channels over every pattern the loader builds
};

// The kit's limits: larger song files answer 4, more channels 1.
constexpr uint32_t kMaxModuleBytes = 4u * 1024u * 1024u;
constexpr uint32_t kMaxModuleChannels = 32;

// The most pattern cells the kit builds (6 bytes each: 24 MB).
constexpr uint64_t kMaxModulePatternCells = 4u * 1024u * 1024u;

// The format by its identification (kUnknown when none of the four: a
// 15-instrument MOD, an MTM, a 669, ...).
ModuleFormat DetectModuleFormat(const uint8_t* data, size_t size);

// The module loader's answer before loading: 0 it may be loaded (a layout
// not weighed here included); 1 its header claims more than 32 channels (or
// none); 3 nothing at all (an empty file); 4 it would take more memory than
// the kit has for a song (more than kMaxModulePatternCells).
uint16_t CheckModuleCost(const uint8_t* data, size_t size, ModuleCost& cost);

}  // namespace soundkit
