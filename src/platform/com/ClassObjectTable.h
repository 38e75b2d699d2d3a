// The class objects this process serves to the user's other processes
// (CoRegisterClassObject with CLSCTX_LOCAL_SERVER): each is exported for as
// long as it is registered, and its reference published in the user's
// running-object directory under the class's name, where clients find it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/rpc/RpcNamedExport.h"

class CClassObjectTable {
 public:
  static CClassObjectTable& Instance();

  // The directory name under which the running class object of rclsid is
  // published.
  static std::wstring PublishedName(REFCLSID rclsid);

  HRESULT Register(REFCLSID rclsid, IUnknown* pUnk, DWORD* pdwCookie);
  HRESULT Revoke(DWORD dwCookie);
  // The class object this process itself registered for rclsid:
  // REGDB_E_CLASSNOTREG when there is none.
  HRESULT Find(REFCLSID rclsid, REFIID riid, void** ppv);

 private:
  CClassObjectTable() = default;

  struct SEntry {
    CLSID clsid;
    CComPtr<IUnknown> object;
    std::unique_ptr<CRpcNamedExport> pExport;  // its IClassFactory, published
  };

  std::mutex m_lock;
  std::map<DWORD, SEntry> m_entries;
  DWORD m_nextCookie = 1;
};
