// The program's C allocator on Linux: the malloc family forwards to the C
// library's own (glibc lets a program replace it so), and while a LoadBudget
// lives on the calling thread it counts each block by its usable size and
// refuses what would pass the budget (null, errno ENOMEM). The C++ runtime's
// operator new allocates through malloc, so it is counted too and, when
// refused, calls the new-handler and throws as it does on any failure.
#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "backends/common/load_count.h"

#if defined(__SANITIZE_ADDRESS__)
#error "A sanitized build counts through load_allocator_sanitizer.cpp"
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#error "A sanitized build counts through load_allocator_sanitizer.cpp"
#endif
#endif

extern "C" {
void* __libc_malloc(size_t n) noexcept;
void __libc_free(void* p) noexcept;
void* __libc_calloc(size_t items, size_t n) noexcept;
void* __libc_realloc(void* p, size_t n) noexcept;
void* __libc_memalign(size_t alignment, size_t n) noexcept;
void* __libc_valloc(size_t n) noexcept;
void* __libc_pvalloc(size_t n) noexcept;
}

namespace {

namespace count = soundkit::loadcount;

// The calling thread's budget (the program's own thread-local block, which
// the C library makes with the thread, not through malloc).
constinit thread_local count::Count* Current = nullptr;

void* Refused() {
  errno = ENOMEM;
  return nullptr;
}

void* Counted(void* p) {
  if (p && Current) count::Took(*Current, malloc_usable_size(p));
  return p;
}

bool PowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

soundkit::loadcount::Count* soundkit::loadcount::ThreadCount() { return Current; }
void soundkit::loadcount::SetThreadCount(Count* count) { Current = count; }
void soundkit::loadcount::PrepareAllocator() {}

extern "C" {

void* malloc(size_t n) noexcept { return count::Fits(n) ? Counted(__libc_malloc(n)) : Refused(); }

void free(void* p) noexcept {
  if (p && Current) count::Gave(*Current, malloc_usable_size(p));
  __libc_free(p);
}

void* calloc(size_t items, size_t n) noexcept {
  if (n != 0 && items > SIZE_MAX / n) return Refused();
  return count::Fits(items * n) ? Counted(__libc_calloc(items, n)) : Refused();
}

void* realloc(void* p, size_t n) noexcept {
  if (!p) return malloc(n);
  if (!Current) return __libc_realloc(p, n);
  const size_t old = malloc_usable_size(p);
  if (!count::Fits(n, old)) return Refused();
  void* q = __libc_realloc(p, n);
  if (q || n == 0) count::Gave(*Current, old);  // (realloc to 0 bytes frees the block)
  return Counted(q);
}

void* reallocarray(void* p, size_t items, size_t n) noexcept {
  if (n != 0 && items > SIZE_MAX / n) return Refused();
  return realloc(p, items * n);
}

void* memalign(size_t alignment, size_t n) noexcept {
  return count::Fits(n) ? Counted(__libc_memalign(alignment, n)) : Refused();
}

void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  const int saved = errno;
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  errno = saved;
  *out = p;
  return 0;
}

void* valloc(size_t n) noexcept { return count::Fits(n) ? Counted(__libc_valloc(n)) : Refused(); }

void* pvalloc(size_t n) noexcept { return count::Fits(n) ? Counted(__libc_pvalloc(n)) : Refused(); }

}  // extern "C"
