// The class object of "any installed element factory by its class id"
// (ElementFactoryClassId): it makes an element filter of that factory.
#pragma once

#include <string>

#include "platform/com/Com.h"

class CElementClassFactory : public IClassFactory, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IClassFactory>(this, riid, ppv); }

  // The class object for the factory whose class id is rclsid;
  // CLASS_E_CLASSNOTAVAILABLE when no installed factory has that id.
  static HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  std::string m_strFactory;
  CLSID m_clsid{};
};
