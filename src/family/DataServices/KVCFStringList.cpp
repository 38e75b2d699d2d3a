/*
 * Keeps keys as owned wide strings in the order they were added and returns them by index as newly
 * allocated BSTRs. One object serves both the growable interface and the read-only one.
 */
#include "family/DataServices/KVCFStringList.h"

#include <new>

#include "logger/KVCheckedSteps.h"

HRESULT CKVCFStringList::Add(LPCWSTR pszValue) {
  if (!pszValue) return E_INVALIDARG;
  try {
    // The key is copied, so the caller's string need not outlive the call.
    m_vecValues.emplace_back(pszValue);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The caller gets this same list again, with one reference to release, and sees later Adds through
// it.
HRESULT CKVCFStringList::GetConstAccessor(IKVCFConstStringList** ppList) {
  if (!ppList) return E_POINTER;
  *ppList = static_cast<IKVCFConstStringList*>(this);
  (*ppList)->AddRef();
  return S_OK;
}

HRESULT CKVCFStringList::GetCount(ULONG* pulCount) {
  if (!pulCount) return E_POINTER;
  *pulCount = static_cast<ULONG>(m_vecValues.size());
  return S_OK;
}

HRESULT CKVCFStringList::GetAt(ULONG ulIndex, BSTR* pbstrValue) {
  if (!pbstrValue) return E_POINTER;
  *pbstrValue = nullptr;
  if (ulIndex >= m_vecValues.size()) return E_INVALIDARG;
  *pbstrValue = SysAllocString(m_vecValues[ulIndex].c_str());
  return *pbstrValue ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateKVCFStringList(IKVCFStringList** ppList) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppList);
  *ppList = nullptr;
  CComObject<CKVCFStringList>* pObject = nullptr;
  KV_CHECK_CALL(hr, CComObject<CKVCFStringList>::CreateInstance(&pObject));
  // This pointer adds the reference that Detach hands to the caller.
  CComPtr<IKVCFStringList> pList(pObject);
  *ppList = pList.Detach();
  return S_OK;
}
