// What a module's patterns will cost the kit's player, told from its header
// before it is loaded. The player builds every pattern an XM or IT header
// lists (rows x channels cells of 6 bytes), so a small file can claim
// gigabytes. The weighing reads those headers as the player reads them,
// damage and all, and counts only what the player is sure to build: it
// refuses a song only when its patterns alone could never fit in the memory
// the kit has for a song. Every other song, and every other layout (MOD,
// S3M, MTM, 669, ...: their patterns cannot pass a few megabytes), is bounded
// by the loader while it loads (module_load.h), which refuses no more than
// what passes that memory at its peak.
#pragma once
#include <cstddef>
#include <cstdint>

namespace soundkit {

enum class ModuleFormat { kUnknown, kXm, kIt };

struct ModuleCost {
  ModuleFormat format = ModuleFormat::kUnknown;
  uint32_t channels = 0;      // the XM header's; the most an IT's patterns use
  uint64_t patternBytes = 0;  // what the player's patterns will hold at the least
};

// The kit's limits: larger song files answer 4, more channels 1.
constexpr uint32_t kMaxModuleBytes = 4u * 1024u * 1024u;
constexpr uint32_t kMaxModuleChannels = 32;

// The memory the kit has for one song, held at the most while it loads: its
// patterns, its samples as the player keeps them and the player's own tables.
constexpr size_t kMaxModuleLoadBytes = 64u * 1024u * 1024u;

// The module loader's answer before loading: 0 it may be loaded (a layout not
// weighed here included); 1 its header claims channels outside 1 to 32 (an
// XM's field, or the patterns of an IT); 3 nothing at all (an empty file); 4
// its patterns alone would take more than kMaxModuleLoadBytes.
uint16_t CheckModuleCost(const uint8_t* data, size_t size, ModuleCost& cost);

}  // namespace soundkit
