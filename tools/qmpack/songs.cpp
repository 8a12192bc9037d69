// A song as the reader's kit takes it: weighed, loaded, its facts.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cctype>

#include "backends/common/module_cost.h"
#include "backends/common/module_load.h"
#include "tools/qmpack/data_files.h"

namespace qmpack {

// Weighs the bytes before loading them, so a module over the limits never reaches the loader; each
// refusal returns early with its reason, before the type, length and channels are read.
ModuleFacts ProbeModule(const Bytes& bytes) {
  ModuleFacts facts;
  soundkit::ModuleCost cost;
  switch (soundkit::CheckModuleCost(bytes.data(), bytes.size(), cost)) {
    case 0: break;
    case 1:
      facts.refusal = "claims " + std::to_string(cost.channels) + " channels, the player has 1 to 32";
      return facts;
    case 3: facts.refusal = "not a module the player reads"; return facts;
    default:
      facts.refusal = "needs more memory than the player has for a song (its patterns alone take more than " +
                      std::to_string(soundkit::kMaxModuleLoadBytes / (1024 * 1024)) + " MB)";
      return facts;
  }
  // From a load that answers 0 on, this function owns the module: a return added below must
  // destroy it first.
  openmpt_module* module = nullptr;
  switch (soundkit::LoadModuleWithinBudget(bytes.data(), bytes.size(), module)) {
    case 0: break;
    case 3: facts.refusal = "not a module the player reads"; return facts;
    case 4:
      facts.refusal = "needs more memory than the player has for a song (loading it takes more than " +
                      std::to_string(soundkit::kMaxModuleLoadBytes / (1024 * 1024)) + " MB)";
      return facts;
    default: facts.refusal = "the player cannot load it, or it has no channels or more than 32"; return facts;
  }
  facts.loaded = true;
  // The library allocates this string, so it is copied into the facts and then freed; on null the
  // type stays unset.
  if (const char* type = openmpt_module_get_metadata(module, "type")) {
    facts.type = type;
    openmpt_free_string(type);
  }
  facts.seconds = openmpt_module_get_duration_seconds(module);
  facts.channels = openmpt_module_get_num_channels(module);
  openmpt_module_destroy(module);
  return facts;
}

std::string ModuleKind(const Bytes& bytes) {
  std::string type = ProbeModule(bytes).type;
  // A refused module has an empty type, which all_of alone would accept, hence the first test.
  // "xm" is kept; a type with a space, or of nine characters, becomes "mod".
  bool plain = !type.empty() && type.size() <= 8 && std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
  return plain ? type : "mod";
}

}  // namespace qmpack
