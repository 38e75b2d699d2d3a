// CAtlDllModule: the module object of an in-process server library, with its
// object map. Compiled into each module (every piece is inline), so that the
// class objects lock that module.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "platform/com/AtlModule.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComClassFactory.h"
#include "platform/com/ComPtr.h"

class CRegObject;

// One class of the module: its id, how its class object is made and the
// number of its registration script (0: none).
struct ObjectMapEntry {
  const CLSID* pclsid;
  HRESULT (*pfnCreateClassObject)(IUnknown** ppUnk);
  int nRegistryScript = 0;
};

// The entry of class T with the framework's cached class object.
template <class T, Aggregation kAggregation>
constexpr ObjectMapEntry ObjectMapEntryFor(const CLSID& clsid, int nRegistryScript = 0) {
  return ObjectMapEntry{&clsid, &CComClassFactory<T, kAggregation>::CreateClassObject, nRegistryScript};
}

class CAtlDllModule : public CAtlModule {
 public:
  // The map must outlive the module (a static table).
  explicit CAtlDllModule(std::span<const ObjectMapEntry> objectMap)
      : m_objectMap(objectMap), m_classObjects(objectMap.size()) {}
  // Releases the class objects and the global interface table.
  ~CAtlDllModule() override = default;

  // The class object of rclsid, made on the first request under the module's
  // lock and kept; its interface riid is handed out. CLASS_E_CLASSNOTAVAILABLE
  // for a class not in the map.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < m_objectMap.size(); ++i)
      if (*m_objectMap[i].pclsid == rclsid) return HandOutClassObject(i, riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  std::span<const ObjectMapEntry> ObjectMap() const { return m_objectMap; }

  // The replacements every registration script of the module may use,
  // besides the module's path; none by default.
  virtual void AddCommonRGSReplacements(CRegObject& /*registrar*/) {}

  // The module's DllGetClassObject and DllCanUnloadNow.
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) { return GetClassObject(rclsid, riid, ppv); }
  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  // The process's global interface table, fetched on the first request and
  // kept until the module is destroyed. The caller gets a reference.
  virtual HRESULT GetGITPtr(IGlobalInterfaceTable** ppGIT) {
    if (!ppGIT) return E_POINTER;
    *ppGIT = nullptr;
    std::lock_guard lock(m_csObjMap);
    if (!m_pGIT) {
      HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, &m_pGIT);
      if (FAILED(hr)) return hr;
    }
    return m_pGIT.CopyTo(ppGIT);
  }

 private:
  HRESULT HandOutClassObject(std::size_t i, REFIID riid, void** ppv) {
    std::lock_guard lock(m_csObjMap);
    CComPtr<IUnknown>& classObject = m_classObjects[i];
    if (!classObject) {
      HRESULT hr = m_objectMap[i].pfnCreateClassObject(&classObject);
      if (FAILED(hr)) return hr;
    }
    return classObject->QueryInterface(riid, ppv);
  }

  std::span<const ObjectMapEntry> m_objectMap;
  std::vector<CComPtr<IUnknown>> m_classObjects;  // parallel to m_objectMap
  // Creation of class objects; recursive, so that a class object made under
  // it may itself ask the module for a class object.
  std::recursive_mutex m_csObjMap;
  CComPtr<IGlobalInterfaceTable> m_pGIT;
};
