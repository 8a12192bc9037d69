// The count a LoadBudget keeps (load_budget.h), as the program's allocator
// files see it (load_allocator_*.cpp): they ask before an allocation and
// tell what the calling thread took and gave back.
#pragma once
#include <cstddef>

namespace soundkit::loadcount {

// Whether a budget lives on the calling thread.
bool Counting();
// Whether n bytes may be allocated while `replaced` bytes of the thread's
// are given back (a realloc); false refuses them, and the refusal is noted.
bool Fits(size_t n, size_t replaced = 0);
void Took(size_t n);
void Gave(size_t n);

// Readies the allocator's counting before the first budget (defined by the
// build's allocator file).
void PrepareAllocator();

}  // namespace soundkit::loadcount
