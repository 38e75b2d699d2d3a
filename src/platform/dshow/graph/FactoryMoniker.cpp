/*
 * Wraps one GStreamer element factory as a COM moniker whose property bag reports a class id and a
 * friendly name. Create reads the factory's name and long name once and stores them as wide
 * strings. GetDisplayName and IsEqual both use the display string "@element:" plus the factory
 * name, and BindToStorage hands back the moniker itself as its IPropertyBag.
 */
#include "platform/dshow/graph/FactoryMoniker.h"

#include <cstring>
#include <string_view>

#include "platform/dshow/ElementClassId.h"
#include "platform/system/TextConversion.h"

HRESULT CFactoryMoniker::Create(GstElementFactory* pFactory, IMoniker** ppMoniker) {
  if (!pFactory || !ppMoniker) return E_POINTER;
  *ppMoniker = nullptr;
  CComObject<CFactoryMoniker>* p = nullptr;
  HRESULT hr = CComObject<CFactoryMoniker>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  const char* pszName = GST_OBJECT_NAME(pFactory);
  const char* pszLongName = gst_element_factory_get_metadata(pFactory, GST_ELEMENT_METADATA_LONGNAME);
  p->m_strFactory = WideFromUtf8(pszName);
  // The class id is derived from the factory name alone, and the friendly name falls back to that
  // name when the factory has no long name.
  p->m_strClsid = GuidToString(ElementFactoryClassId(pszName));
  p->m_strFriendlyName = WideFromUtf8(pszLongName ? pszLongName : pszName);
  p->AddRef();
  *ppMoniker = p;
  return S_OK;
}

HRESULT CFactoryMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (riid != IID_IPropertyBag) return E_NOINTERFACE;
  return InternalQueryInterface(riid, ppvObj);
}

HRESULT CFactoryMoniker::GetDisplayName(LPOLESTR* ppszDisplayName) {
  if (!ppszDisplayName) return E_POINTER;
  const std::wstring strName = L"@element:" + m_strFactory;
  // For the factory "qtdemux" the string "@element:qtdemux" is 16 characters, so 17 wide
  // characters are copied, including the terminator; the caller frees them with CoTaskMemFree.
  const size_t cb = (strName.size() + 1) * sizeof(wchar_t);
  *ppszDisplayName = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
  if (!*ppszDisplayName) return E_OUTOFMEMORY;
  std::memcpy(*ppszDisplayName, strName.c_str(), cb);
  return S_OK;
}

HRESULT CFactoryMoniker::IsEqual(IMoniker* pmkOther) {
  if (!pmkOther) return E_POINTER;
  LPOLESTR pszOther = nullptr;
  // A moniker that cannot produce a display name counts as unequal rather than as an error.
  if (FAILED(pmkOther->GetDisplayName(&pszOther))) return S_FALSE;
  const bool bEqual = std::wstring_view(pszOther) == L"@element:" + m_strFactory;
  CoTaskMemFree(pszOther);
  return bEqual ? S_OK : S_FALSE;
}

HRESULT CFactoryMoniker::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) {
  if (!pszPropName || !pVar) return E_POINTER;
  const std::wstring_view svName(pszPropName);
  const std::wstring* pValue = svName == L"CLSID" ? &m_strClsid : svName == L"FriendlyName" ? &m_strFriendlyName : nullptr;
  if (!pValue) return E_INVALIDARG;
  // VariantClear frees whatever the caller's VARIANT held before it is overwritten with a new
  // BSTR.
  VariantClear(pVar);
  pVar->vt = VT_BSTR;
  pVar->bstrVal = SysAllocString(pValue->c_str());
  return pVar->bstrVal ? S_OK : E_OUTOFMEMORY;
}
