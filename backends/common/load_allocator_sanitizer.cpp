// The program's allocator under the address sanitizer: the sanitizer keeps
// every block, so its checks stay on (a new[] freed with delete, a block used
// after it is freed, ...). Its allocation hooks count what the calling thread
// takes and gives back while a LoadBudget lives, whichever way it allocates;
// the program's operator new refuses what would pass the budget (the
// new-handler, then std::bad_alloc or null) before it hands over to the next
// operator new, the sanitizer's, and operator delete hands over likewise. (With
// a sanitizer runtime linked statically the next ones are the C++ runtime's,
// which allocate through the sanitizer's malloc: still checked, though a
// new[] freed with delete is not told apart there.) The C allocator's blocks
// are counted here but not refused.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "backends/common/load_count.h"

#if !defined(__SANITIZE_ADDRESS__)
#if !defined(__has_feature)
#error "load_allocator_sanitizer.cpp is for a build with the address sanitizer"
#elif !__has_feature(address_sanitizer)
#error "load_allocator_sanitizer.cpp is for a build with the address sanitizer"
#endif
#endif

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_get_ownership(const volatile void* p);
}

namespace {

namespace count = soundkit::loadcount;

// The calling thread's budget (the program's own thread-local block, which
// the C library makes with the thread, not through malloc).
constinit thread_local count::Count* Current = nullptr;

void OnAllocate(const volatile void*, size_t n) {
  if (Current) count::Took(*Current, n);
}

void OnFree(const volatile void* p) {
  // (A block the sanitizer does not own is left to its report.)
  if (Current && __sanitizer_get_ownership(p)) count::Gave(*Current, __sanitizer_get_allocated_size(p));
}

// The next definition of an operator after the program's, by its name in the
// C++ ABI (64-bit Linux: std::size_t is unsigned long).
static_assert(std::is_same_v<std::size_t, unsigned long>);
template <typename Function>
Function Next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (!found) {
    std::fprintf(stderr, "quillmar: no %s after the program's own\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

using New = void* (*)(std::size_t);
using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&);
using Delete = void (*)(void*);
using SizedDelete = void (*)(void*, std::size_t);
using NothrowDelete = void (*)(void*, const std::nothrow_t&);

// Waits for room as a failed allocation does: the new-handler, while there
// is one, else std::bad_alloc.
void RoomFor(std::size_t n) {
  while (!count::Fits(n)) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

bool RoomWithoutThrowing(std::size_t n) {
  try {
    RoomFor(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

soundkit::loadcount::Count* soundkit::loadcount::ThreadCount() { return Current; }
void soundkit::loadcount::SetThreadCount(Count* count) { Current = count; }

void soundkit::loadcount::PrepareAllocator() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
  (void)installed;
}

void* operator new(std::size_t n) {
  static const New next = Next<New>("_Znwm");
  RoomFor(n);
  return next(n);
}

void* operator new[](std::size_t n) {
  static const New next = Next<New>("_Znam");
  RoomFor(n);
  return next(n);
}

void* operator new(std::size_t n, const std::nothrow_t& tag) noexcept {
  static const NothrowNew next = Next<NothrowNew>("_ZnwmRKSt9nothrow_t");
  return RoomWithoutThrowing(n) ? next(n, tag) : nullptr;
}

void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  static const NothrowNew next = Next<NothrowNew>("_ZnamRKSt9nothrow_t");
  return RoomWithoutThrowing(n) ? next(n, tag) : nullptr;
}

void operator delete(void* p) noexcept {
  static const Delete next = Next<Delete>("_ZdlPv");
  next(p);
}

void operator delete[](void* p) noexcept {
  static const Delete next = Next<Delete>("_ZdaPv");
  next(p);
}

void operator delete(void* p, std::size_t n) noexcept {
  static const SizedDelete next = Next<SizedDelete>("_ZdlPvm");
  next(p, n);
}

void operator delete[](void* p, std::size_t n) noexcept {
  static const SizedDelete next = Next<SizedDelete>("_ZdaPvm");
  next(p, n);
}

void operator delete(void* p, const std::nothrow_t& tag) noexcept {
  static const NothrowDelete next = Next<NothrowDelete>("_ZdlPvRKSt9nothrow_t");
  next(p, tag);
}

void operator delete[](void* p, const std::nothrow_t& tag) noexcept {
  static const NothrowDelete next = Next<NothrowDelete>("_ZdaPvRKSt9nothrow_t");
  next(p, tag);
}
