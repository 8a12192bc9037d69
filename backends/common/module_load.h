// Loading a song with libopenmpt within the memory the kit has for one.
// The header weighing (module_cost.h) refuses the layouts whose headers
// claim more than that before anything is loaded; every other layout the
// player reads (a MOD of any tag or none, MTM, 669, STM, ULT, packed
// modules, ...) is bounded while it loads: the loader's allocations on the
// loading thread are counted, and once they would pass kMaxModuleLoadBytes
// the next large one fails and the song is refused. The reader and qmpack
// load songs only through here.
#pragma once
#include <cstddef>
#include <cstdint>

struct openmpt_module;

namespace soundkit {

// The most the loader may allocate for one song, in all: the patterns'
// 24 MB (kMaxModulePatternCells), the samples of a 4 MB file as the player
// keeps them, and its own tables.
constexpr size_t kMaxModuleLoadBytes = 64u * 1024u * 1024u;

// Loads a song's bytes (already weighed by CheckModuleCost). Answers the
// module loader's code: 0 with module set; 3 not a module the player reads;
// 4 it took more than kMaxModuleLoadBytes; 1 the player read its header but
// could not load it, or it has no channels or more than 32.
uint16_t LoadModuleWithinBudget(const uint8_t* data, size_t size, openmpt_module*& module);

}  // namespace soundkit
