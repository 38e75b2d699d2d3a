// CAtlModule: the module object of one shared library. It counts the locks that
// keep the library loaded: every live object, every client lock of a class
// object, every LockServer(TRUE).
//
// Modules are built with hidden visibility, so the slot below is one per
// shared library, as the platform's framework keeps one module per library.
#pragma once

#include <atomic>

#include "platform/com/ComTypes.h"

class CAtlModule {
 public:
  CAtlModule() { Current() = this; }
  virtual ~CAtlModule() {
    if (Current() == this) Current() = nullptr;
  }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() { return ++m_nLockCnt; }
  virtual LONG Unlock() { return --m_nLockCnt; }
  virtual LONG GetLockCount() { return m_nLockCnt.load(); }

  // The module object of the library this code was linked into, or null.
  static CAtlModule*& Current() {
    static CAtlModule* module = nullptr;
    return module;
  }

 private:
  std::atomic<LONG> m_nLockCnt{0};
};

inline void AtlModuleLock() {
  if (CAtlModule* m = CAtlModule::Current()) m->Lock();
}
inline void AtlModuleUnlock() {
  if (CAtlModule* m = CAtlModule::Current()) m->Unlock();
}
