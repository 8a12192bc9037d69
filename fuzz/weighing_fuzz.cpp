// The header weighing against the player: arbitrary bytes weighed as a song
// (backends/common/module_cost.h) and, when the weighing passes an XM or IT,
// loaded by the kit's loader; the patterns the player then holds must be at
// least what the weighing counted, so that it never refuses a song the
// player would hold within the kit's memory.
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundkit::ModuleCost cost;
  const uint16_t weighed = soundkit::CheckModuleCost(data, size, cost);
  if (cost.format == soundkit::ModuleFormat::kUnknown || weighed == 1 || weighed == 3) return 0;
  openmpt_module* module = nullptr;
  if (soundkit::LoadModuleWithinBudget(data, size, module) != 0) return 0;
  uint64_t rows = 0;
  for (int32_t p = 0; p < openmpt_module_get_num_patterns(module); p++)
    rows += static_cast<uint64_t>(openmpt_module_get_pattern_num_rows(module, p));
  const uint64_t held = rows * static_cast<uint64_t>(openmpt_module_get_num_channels(module)) * 6;
  openmpt_module_destroy(module);
  if (weighed != 0 || cost.patternBytes > held) {
    std::fprintf(stderr, "weighed %llu bytes of patterns (code %u), the player holds %llu\n",
                 static_cast<unsigned long long>(cost.patternBytes), weighed, static_cast<unsigned long long>(held));
    std::abort();
  }
  return 0;
}
