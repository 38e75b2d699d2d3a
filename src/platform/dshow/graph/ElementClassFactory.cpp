/*
 * Turns a class id into a filter for the installed GStreamer element factory with that id.
 * GetClassObject looks the id up in a map built once per process. It then hands out a class object
 * that remembers the factory name and the id, and that object's CreateInstance builds a
 * CElementFilter from them.
 */
#include "platform/dshow/graph/ElementClassFactory.h"

#include <gst/gst.h>

#include <map>
#include <mutex>

#include "platform/dshow/ElementClassId.h"
#include "platform/dshow/graph/ElementFilter.h"
#include "platform/dshow/graph/GStreamerRuntime.h"

namespace {

// Class id → factory name of every installed element factory, made once.
const std::map<GUID, std::string, GUIDLess>& FactoriesById() {
  static std::map<GUID, std::string, GUIDLess> factories;
  static std::once_flag once;
  // call_once counts as done even when GStreamer fails to start, so the map then stays empty and
  // every id is unavailable for the rest of the process.
  std::call_once(once, [] {
    if (FAILED(EnsureGStreamer())) return;
    GList* pList = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_ANY, GST_RANK_NONE);
    for (GList* l = pList; l; l = l->next) {
      const char* pszName = GST_OBJECT_NAME(l->data);
      // When two factory names give the same class id, emplace keeps the first one.
      factories.emplace(ElementFactoryClassId(pszName), pszName);
    }
    gst_plugin_feature_list_free(pList);
  });
  return factories;
}

}  // namespace

HRESULT CElementClassFactory::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const auto& factories = FactoriesById();
  auto it = factories.find(rclsid);
  if (it == factories.end()) return CLASS_E_CLASSNOTAVAILABLE;
  CComObject<CElementClassFactory>* p = nullptr;
  HRESULT hr = CComObject<CElementClassFactory>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  p->m_strFactory = it->second;
  p->m_clsid = rclsid;
  // The AddRef/Release pair around QueryInterface destroys the object when the requested interface
  // is missing, and leaves the caller's reference otherwise.
  p->AddRef();
  hr = p->QueryInterface(riid, ppv);
  p->Release();
  return hr;
}

HRESULT CElementClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  CComObject<CElementFilter>* p = nullptr;
  HRESULT hr = CComObject<CElementFilter>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // holder releases the filter if SetElementFromFactory fails.
  CComPtr<IBaseFilter> holder(p);
  hr = p->SetElementFromFactory(m_strFactory.c_str(), m_clsid);
  if (FAILED(hr)) return hr;
  return holder->QueryInterface(riid, ppvObject);
}

HRESULT CElementClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    AtlModuleLock();
  else
    AtlModuleUnlock();
  return S_OK;
}
