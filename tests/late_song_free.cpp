// A test fixture, preloaded into the host reader: every song freed is
// followed by 0.3 s in which the freeing thread does nothing more, so that
// an audio thread still mixing a song that was freed under it (at the end
// of the process, say) meets the freed memory every time instead of once in
// a while.
#include <dlfcn.h>
#include <unistd.h>

struct openmpt_module;

extern "C" void openmpt_module_destroy(openmpt_module* module) {
  using Destroy = void (*)(openmpt_module*);
  static Destroy real = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "openmpt_module_destroy"));
  real(module);
  usleep(300000);
}
