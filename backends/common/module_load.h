// Loading a song with libopenmpt within the memory the kit has for one.
// The header weighing (module_cost.h) refuses before anything is loaded the
// songs whose patterns alone could never fit; every song it passes, of every
// layout the player reads (a MOD of any tag or none, XM, S3M, IT, MTM, 669,
// packed modules, ...), is bounded while it loads: the load runs within a
// LoadBudget of kMaxModuleLoadBytes (load_budget.h), so it never holds more
// than that, and a load that needed more is refused even when the player
// went on without what it could not have. The reader and qmpack load songs
// only through here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "backends/common/module_cost.h"

struct openmpt_module;

namespace soundkit {

// Loads a song's bytes (already weighed by CheckModuleCost). Answers the
// module loader's code: 0 with module set; 3 not a module the player reads;
// 4 its load needed more than kMaxModuleLoadBytes; 1 the player read its
// header but could not load it, or it has no channels or more than 32.
uint16_t LoadModuleWithinBudget(const uint8_t* data, size_t size, openmpt_module*& module);

}  // namespace soundkit
