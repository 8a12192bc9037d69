#include "backends/common/load_budget.h"

#include <algorithm>
#include <cstdint>

#include "backends/common/load_count.h"

namespace soundkit {

namespace {

constexpr size_t kSmallBlock = 1024;

// The calling thread's count while a budget lives.
struct Count {
  bool counting = false;
  bool refused = false;
  int64_t limit = 0;
  int64_t held = 0;
  int64_t peak = 0;
};
constinit thread_local Count Counted;

}  // namespace

namespace loadcount {

bool Counting() { return Counted.counting; }

bool Fits(size_t n, size_t replaced) {
  Count& c = Counted;
  if (!c.counting || n < kSmallBlock) return true;
  const int64_t room = c.limit - c.held + static_cast<int64_t>(replaced);
  if (room > 0 && n <= static_cast<uint64_t>(room)) return true;
  c.refused = true;
  return false;
}

void Took(size_t n) {
  Count& c = Counted;
  c.held += static_cast<int64_t>(n);
  c.peak = std::max(c.peak, c.held);
}

void Gave(size_t n) { Counted.held -= static_cast<int64_t>(n); }

}  // namespace loadcount

LoadBudget::LoadBudget(size_t bytes) {
  loadcount::PrepareAllocator();
  Counted = Count{true, false, static_cast<int64_t>(std::min<size_t>(bytes, INT64_MAX)), 0, 0};
}

LoadBudget::~LoadBudget() { Counted.counting = false; }

size_t LoadBudget::Peak() const { return static_cast<size_t>(std::max<int64_t>(Counted.peak, 0)); }

bool LoadBudget::Refused() const { return Counted.refused; }

}  // namespace soundkit
