#include "backends/common/module_load.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "backends/common/module_cost.h"

namespace soundkit {

namespace {

// The loading thread's count while a song loads. An allocation smaller than
// kSmallBlock is counted but never refused: the loader's small records are
// few (its own limits on patterns, samples and instruments), and failing
// them could reach code that cannot fail.
constexpr size_t kSmallBlock = 1024;
struct LoadBudget {
  bool counting = false;
  bool exceeded = false;
  size_t taken = 0;
};
thread_local LoadBudget Budget;

// Counts an allocation of n bytes; false when it is refused.
bool Take(size_t n) {
  LoadBudget& b = Budget;
  if (!b.counting) return true;
  if (b.exceeded && n >= kSmallBlock) return false;
  if (n >= kSmallBlock && n > kMaxModuleLoadBytes - std::min(b.taken, kMaxModuleLoadBytes)) {
    b.exceeded = true;
    return false;
  }
  b.taken += n;
  return true;
}

void* Allocate(size_t n) {
  if (!Take(n)) throw std::bad_alloc();
  void* p = std::malloc(n != 0 ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

uint16_t LoadModuleWithinBudget(const uint8_t* data, size_t size, openmpt_module*& module) {
  module = nullptr;
  int probe =
      openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data, size, size, openmpt_log_func_silent,
                                nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr);
  if (probe != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS) return 3;
  Budget = LoadBudget{true, false, 0};
  module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                              nullptr, nullptr, nullptr, nullptr);
  const bool exceeded = Budget.exceeded;
  Budget = LoadBudget{};
  uint16_t code = 0;
  if (exceeded) {
    code = 4;  // even when the player went on without what it could not have
  } else if (!module) {
    code = 1;
  } else {
    int32_t channels = openmpt_module_get_num_channels(module);
    if (channels < 1 || channels > static_cast<int32_t>(kMaxModuleChannels)) code = 1;
  }
  if (code != 0 && module) {
    openmpt_module_destroy(module);
    module = nullptr;
  }
  return code;
}

}  // namespace soundkit

// The program's allocations go through these, so that a song's load can be
// counted (above); outside a load they are malloc and free.
void* operator new(std::size_t n) { return soundkit::Allocate(n); }
void* operator new[](std::size_t n) { return soundkit::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (!soundkit::Take(n)) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (!soundkit::Take(n)) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
