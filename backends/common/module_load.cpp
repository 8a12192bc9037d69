/*
 * Probes a song's bytes, creates the libopenmpt module under a memory budget and turns the outcome
 * into a loader code, handing back a module only with code 0.
 */
#include "backends/common/module_load.h"

#include <libopenmpt/libopenmpt.h>

#include "backends/common/load_budget.h"

namespace soundkit {

uint16_t LoadModuleWithinBudget(const uint8_t* data, size_t size, openmpt_module*& module) {
  module = nullptr;
  int probe =
      openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data, size, size, openmpt_log_func_silent,
                                nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr);
  if (probe != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS) return 3;
  bool refused = false;
  {
    LoadBudget budget(kMaxModuleLoadBytes);
    module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                                nullptr, nullptr, nullptr, nullptr);
    // Copied out because the budget ends with this block, before the channel query below.
    refused = budget.Refused();
  }
  uint16_t code = 0;
  if (refused) {
    code = 4;  // even when the player went on without what it could not have
  } else if (!module) {
    code = 1;
  } else {
    int32_t channels = openmpt_module_get_num_channels(module);
    if (channels < 1 || channels > static_cast<int32_t>(kMaxModuleChannels)) code = 1;
  }
  // A refused load may still have yielded a module, as may one of 40 channels; destroying it here
  // leaves the caller nothing to own.
  if (code != 0 && module) {
    openmpt_module_destroy(module);
    module = nullptr;
  }
  return code;
}

}  // namespace soundkit
