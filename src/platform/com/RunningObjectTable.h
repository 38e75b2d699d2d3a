// The running object table: objects registered under the display names of
// their monikers. Each registration is also published for the user's other
// processes, which look names up here too: a look-up finds this process's
// own registration first, then another live process's (as a proxy). A
// registration that cannot be published (no runtime folder, or the name is
// published by another live process) still holds in this process.
#pragma once

#include <memory>
#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/CookieTable.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/rpc/RpcNamedExport.h"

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
    // The name as the user's other processes see it; null when not published.
    std::shared_ptr<CRpcNamedExport> exported;
  };

  CRunningObjectTable() = default;
  ~CRunningObjectTable() = default;

  std::optional<Entry> FindByName(const std::wstring& name) const;

  CCookieTable<Entry> m_entries;
};
