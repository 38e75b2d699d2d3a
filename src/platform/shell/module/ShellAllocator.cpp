/*
 * Hands out the process's one allocator object and forwards every allocation and free to the COM
 * task allocator.
 */
#include "platform/shell/module/ShellAllocator.h"

#include "platform/com/ComApi.h"

CShellAllocator& CShellAllocator::Instance() {
  static CShellAllocator allocator;
  return allocator;
}

HRESULT CShellAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only IUnknown and IMalloc are answered, and no reference is added, since the counts never end
  // the object.
  if (riid != IID_IUnknown && riid != IID_IMalloc) return E_NOINTERFACE;
  *ppv = static_cast<IMalloc*>(this);
  return S_OK;
}

void* CShellAllocator::Alloc(std::size_t cb) { return CoTaskMemAlloc(cb); }

void CShellAllocator::Free(void* pv) { CoTaskMemFree(pv); }
