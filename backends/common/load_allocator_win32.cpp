// The program's C allocator on Windows: everything is linked statically, and
// the link wraps the C runtime's malloc family (-Wl,--wrap, CMakeLists.txt)
// for the program, libopenmpt and the C++ runtime, whose operator new
// allocates through malloc. While a LoadBudget lives on the calling thread,
// each block is counted by its size (_msize) and what would pass the budget
// is refused (null, errno ENOMEM; operator new then calls the new-handler and
// throws as it does on any failure).
#include <malloc.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "backends/common/load_count.h"

extern "C" {
void* __real_malloc(size_t n);
void __real_free(void* p);
void* __real_calloc(size_t items, size_t n);
void* __real_realloc(void* p, size_t n);
}

namespace {

namespace count = soundkit::loadcount;

// The calling thread's budget, in a slot of the system's thread-local
// storage: the compiler's thread_local is made with malloc here, which
// would call back into this allocator. The slot is taken at the first
// budget; the thread's last error is kept across it.
volatile LONG Slot = static_cast<LONG>(TLS_OUT_OF_INDEXES);

count::Count* Current() {
  const LONG slot = Slot;
  if (slot == static_cast<LONG>(TLS_OUT_OF_INDEXES)) return nullptr;
  const DWORD error = GetLastError();
  void* current = TlsGetValue(static_cast<DWORD>(slot));
  SetLastError(error);
  return static_cast<count::Count*>(current);
}

void* Refused() {
  errno = ENOMEM;
  return nullptr;
}

void* Counted(void* p) {
  if (!p) return p;
  if (count::Count* c = Current()) count::Took(*c, _msize(p));
  return p;
}

}  // namespace

soundkit::loadcount::Count* soundkit::loadcount::ThreadCount() { return Current(); }

void soundkit::loadcount::SetThreadCount(Count* count) { TlsSetValue(static_cast<DWORD>(Slot), count); }

void soundkit::loadcount::PrepareAllocator() {
  if (Slot != static_cast<LONG>(TLS_OUT_OF_INDEXES)) return;
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) std::abort();
  if (InterlockedCompareExchange(&Slot, static_cast<LONG>(slot), static_cast<LONG>(TLS_OUT_OF_INDEXES)) !=
      static_cast<LONG>(TLS_OUT_OF_INDEXES))
    TlsFree(slot);  // another thread's first budget took one
}

extern "C" {

void* __wrap_malloc(size_t n) { return count::Fits(n) ? Counted(__real_malloc(n)) : Refused(); }

void __wrap_free(void* p) {
  if (p)
    if (count::Count* c = Current()) count::Gave(*c, _msize(p));
  __real_free(p);
}

void* __wrap_calloc(size_t items, size_t n) {
  if (n != 0 && items > SIZE_MAX / n) return Refused();
  return count::Fits(items * n) ? Counted(__real_calloc(items, n)) : Refused();
}

void* __wrap_realloc(void* p, size_t n) {
  if (!p) return __wrap_malloc(n);
  count::Count* c = Current();
  if (!c) return __real_realloc(p, n);
  const size_t old = _msize(p);
  if (!count::Fits(n, old)) return Refused();
  void* q = __real_realloc(p, n);
  if (q || n == 0) count::Gave(*c, old);  // (realloc to 0 bytes frees the block)
  return Counted(q);
}

}  // extern "C"
