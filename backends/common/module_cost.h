// What a module will cost the kit's loader, told from its header before it
// is loaded: the loader builds every pattern the header claims (rows x
// channels cells), so a small file can claim gigabytes. The kit plays the
// tracker formats whose headers tell this: MOD, XM, S3M and IT.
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

// The format by its identification (kUnknown when none of the four).
ModuleFormat DetectModuleFormat(const uint8_t* data, size_t size);
// File name extension of a format ("mod", "xm", "s3m", "it"; "" unknown).
const char* ModuleFormatExtension(ModuleFormat format);

// The module loader's answer before loading: 0 it may be loaded; 1 its
// header claims more than 32 channels (or none); 3 not a format the kit
// plays; 4 it would take more memory than the kit has for a song (more than
// kMaxModulePatternCells).
uint16_t CheckModuleCost(const uint8_t* data, size_t size, ModuleCost& cost);

}  // namespace soundkit
