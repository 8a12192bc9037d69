/*
 * Keeps the byte count the allocator hooks ask before a block and update after it; budgets nest
 * per thread, each folding its totals into the one outside when it ends.
 */
#include "backends/common/load_budget.h"

#include <algorithm>

#include "backends/common/load_count.h"

namespace soundkit {

namespace loadcount {

namespace {

constexpr size_t kSmallBlock = 1024;

}  // namespace

bool Fits(size_t n, size_t replaced) {
  Count* c = ThreadCount();
  if (!c || n < kSmallBlock) return true;
  // A realloc's old block counts as room: limit 100000, held 90000, replaced 20000 leaves 30000.
  // Small blocks can push held past the limit, making room negative.
  const int64_t room = c->limit - c->held + static_cast<int64_t>(replaced);
  if (room > 0 && n <= static_cast<uint64_t>(room)) return true;
  c->refused = true;
  return false;
}

void Took(Count& c, size_t n) {
  c.held += static_cast<int64_t>(n);
  c.peak = std::max(c.peak, c.held);
}

// Drops below zero when blocks older than the budget are freed.
void Gave(Count& c, size_t n) { c.held -= static_cast<int64_t>(n); }

}  // namespace loadcount

LoadBudget::LoadBudget(size_t bytes) {
  count_.limit = static_cast<int64_t>(std::min<size_t>(bytes, INT64_MAX));
  loadcount::PrepareAllocator();
  outer_ = loadcount::ThreadCount();
  loadcount::SetThreadCount(&count_);
}

LoadBudget::~LoadBudget() {
  loadcount::SetThreadCount(outer_);
  if (!outer_) return;
  // What this budget held, at its most and at its end, is the outer one's too.
  outer_->peak = std::max(outer_->peak, outer_->held + count_.peak);
  outer_->held += count_.held;
  outer_->refused = outer_->refused || count_.refused;
}

size_t LoadBudget::Peak() const { return static_cast<size_t>(std::max<int64_t>(count_.peak, 0)); }

bool LoadBudget::Refused() const { return count_.refused; }

}  // namespace soundkit
