// CComObjectCached: the creatable form of a class object kept by its module.
// The module holds the first reference; while anybody else holds one too, the
// object keeps one module lock, so a client holding a class object keeps the
// module loaded and the module's own reference does not.
#pragma once

#include <mutex>

#include "platform/com/ComObject.h"

template <class Base>
class CComObjectCached final : public Base {
 public:
  CComObjectCached() = default;
  ~CComObjectCached() { this->FinalRelease(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->InternalQueryInterface(riid, ppv); }

  // The count and the module lock change together under the object lock, so
  // that the module's lock count never dips below what is held.
  ULONG AddRef() override {
    std::lock_guard lock(*this);
    ULONG n = this->InternalAddRef();
    if (n == 2) AtlModuleLock();
    return n;
  }
  ULONG Release() override {
    ULONG n = 0;
    {
      std::lock_guard lock(*this);
      n = this->InternalRelease();
      if (n == 1) AtlModuleUnlock();
    }
    if (n == 0) delete this;
    return n;
  }

  // As CComObject::CreateInstance: a count of 0, FinalConstruct run.
  static HRESULT CreateInstance(CComObjectCached** pp) { return AtlCreateObject(pp); }
};
