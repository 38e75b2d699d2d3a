// CFactoryMoniker: the moniker of an element factory that the graph shows
// its builder callback (IAMGraphBuilderCallback::SelectedFilter) before it
// plugs an element of that factory. Bound to storage it is a property bag
// with "CLSID" (the braced class id of the factory) and "FriendlyName" (the
// factory's long name).
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"

class CFactoryMoniker : public IMoniker, public IPropertyBag, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IMoniker, IPropertyBag>(this, riid, ppv);
  }

  static HRESULT Create(GstElementFactory* pFactory, IMoniker** ppMoniker);

  // IMoniker
  HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;
  HRESULT GetDisplayName(LPOLESTR* ppszDisplayName) override;
  HRESULT IsEqual(IMoniker* pmkOther) override;

  // IPropertyBag
  HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;

 private:
  std::wstring m_strClsid;
  std::wstring m_strFriendlyName;
  std::wstring m_strFactory;
};
