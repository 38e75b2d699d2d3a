// KVCFStringList: an ordered list of keys that hands itself out read-only.
#pragma once

#include <string>
#include <vector>

#include "family/DataServices/VUDAInterfaces.h"

class CKVCFStringList : public CComObjectRootEx, public IKVCFStringList, public IKVCFConstStringList {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IKVCFStringList, IKVCFConstStringList>(this, riid, ppv);
  }

  // E_INVALIDARG for a null key.
  HRESULT Add(LPCWSTR pszValue) override;
  // The same list through its read-only interface.
  HRESULT GetConstAccessor(IKVCFConstStringList** ppList) override;
  HRESULT GetCount(ULONG* pulCount) override;
  HRESULT GetAt(ULONG ulIndex, BSTR* pbstrValue) override;

 private:
  std::vector<std::wstring> m_vecValues;
};

// A new empty list with one reference.
HRESULT CreateKVCFStringList(IKVCFStringList** ppList);
