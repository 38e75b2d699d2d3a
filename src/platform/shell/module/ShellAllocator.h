// The shell allocator: the task allocator behind IMalloc. One object for the
// process; its reference count does not end it.
#pragma once

#include "platform/shell/ShellNamespace.h"

class CShellAllocator : public IMalloc {
 public:
  static CShellAllocator& Instance();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void* Alloc(std::size_t cb) override;
  void Free(void* pv) override;

 private:
  CShellAllocator() = default;
};
