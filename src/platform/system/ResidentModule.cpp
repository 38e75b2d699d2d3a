#include "platform/system/ResidentModule.h"

#include <dlfcn.h>

void KeepModuleLoaded(const void* pAddress) {
  Dl_info info{};
  if (dladdr(pAddress, &info) == 0 || !info.dli_fname) return;
  // A new reference to the module that is already mapped, with NODELETE:
  // dlclose of every other reference leaves it in place. The reference is
  // never given back.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
