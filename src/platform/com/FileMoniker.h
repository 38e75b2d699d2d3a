// A file moniker: a name in the running object table. Only its display name
// matters here; it is kept exactly as given.
#pragma once

#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ObjectRoot.h"

class CFileMoniker : public IMoniker, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IMoniker>(this, riid, ppv); }

  // A file moniker here names no storage: E_NOTIMPL.
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(LPOLESTR* ppszDisplayName) override;
  // S_OK when the other moniker has the same display name, else S_FALSE.
  HRESULT IsEqual(IMoniker* pmkOther) override;

  // The display name of any moniker as a string; empty on failure.
  static std::wstring DisplayNameOf(IMoniker* pmk);

  std::wstring m_strPath;
};
