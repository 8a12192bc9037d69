// The count a LoadBudget keeps (load_budget.h), as the program's allocator
// files see it (load_allocator_*.cpp): they ask before an allocation and
// tell what the calling thread took and gave back.
#pragma once
#include <cstddef>

#include "backends/common/load_budget.h"

namespace soundkit::loadcount {

using Count = LoadBudget::Count;

// The count of the budget living on the calling thread, null when none
// does. Kept by the build's allocator file, and without allocating: the
// allocator asks for it on every block.
Count* ThreadCount();
void SetThreadCount(Count* count);

// Readies the allocator's counting before the first budget.
void PrepareAllocator();

// Whether n bytes may be allocated while `replaced` bytes of the thread's
// are given back (a realloc); false refuses them, and the refusal is noted.
bool Fits(size_t n, size_t replaced = 0);
void Took(Count& count, size_t n);
void Gave(Count& count, size_t n);

}  // namespace soundkit::loadcount
