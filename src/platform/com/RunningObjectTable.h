// The process's running object table: objects registered under the display
// names of their monikers.
#pragma once

#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/CookieTable.h"
#include "platform/com/ObjectRoot.h"

class CRunningObjectTable final : public IRunningObjectTable {
 public:
  // The one table of the process; never destroyed (see CGlobalInterfaceTable).
  static CRunningObjectTable& Instance();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Register(DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) override;
  HRESULT Revoke(DWORD dwRegister) override;
  HRESULT IsRunning(IMoniker* pmkObjectName) override;
  HRESULT GetObject(IMoniker* pmkObjectName, IUnknown** ppunkObject) override;

 private:
  struct Entry {
    std::wstring name;
    CComPtr<IUnknown> object;
  };

  CRunningObjectTable() = default;
  ~CRunningObjectTable() = default;

  std::optional<Entry> FindByName(const std::wstring& name) const;

  CCookieTable<Entry> m_entries;
};
