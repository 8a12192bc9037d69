// The memory a song's load may hold. While a LoadBudget lives, the calling
// thread's allocations are counted, frees subtracted, whichever way they are
// made: the player's own (operator new) and its codecs' (malloc, calloc,
// realloc). An allocation that would take what the thread holds past the
// budget fails as any failed allocation does: malloc answers null, operator
// new calls the new-handler and throws std::bad_alloc. Allocations under
// 1 KB are counted but never refused: the player's small records are few,
// and failing them could reach code that cannot fail.
//
// How the count is taken depends on the build (load_allocator_*.cpp): on
// Linux the program's malloc family forwards to the C library's; under the
// sanitizers their allocation hooks count, and the program's operator new
// refuses before it hands over to the sanitizer's, whose checks (a new[]
// freed with delete, ...) stay on, while the C allocator's blocks are counted
// but not refused there; on Windows the link wraps the C runtime's malloc
// family.
#pragma once
#include <cstddef>
#include <cstdint>

namespace soundkit {

class LoadBudget {
 public:
  explicit LoadBudget(size_t bytes);
  ~LoadBudget();
  LoadBudget(const LoadBudget&) = delete;
  LoadBudget& operator=(const LoadBudget&) = delete;

  // The most the thread's allocations held at once since the budget began.
  size_t Peak() const;
  // Whether an allocation was refused.
  bool Refused() const;

  // What the program's allocator keeps for it (load_count.h).
  struct Count {
    int64_t limit = 0;
    int64_t held = 0;
    int64_t peak = 0;
    bool refused = false;
  };

 private:
  Count count_;
  Count* outer_ = nullptr;  // a budget this one runs within (its own limit holds meanwhile)
};

}  // namespace soundkit
