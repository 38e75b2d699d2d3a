// The process's global interface table. Objects are called directly on any
// thread here, so an entry is the registered pointer with a reference.
#pragma once

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/CookieTable.h"
#include "platform/com/ObjectRoot.h"

class CGlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  // The one table of the process; never destroyed, so that no registered
  // object is released after its module has gone at exit.
  static CGlobalInterfaceTable& Instance();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override;
  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override;
  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override;

 private:
  CGlobalInterfaceTable() = default;
  ~CGlobalInterfaceTable() = default;

  CCookieTable<CComPtr<IUnknown>> m_entries;
};
