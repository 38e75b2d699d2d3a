// CInprocServerTable: the server libraries the runtime loaded itself to
// activate a class named in the registry or a manifest. Each is opened once
// and kept until CoFreeUnusedLibraries finds that its DllCanUnloadNow says
// S_OK. Activation through the table and freeing are serialised, so a
// library is never closed between handing out a class object and the lock
// that object takes.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/com/ComApi.h"

class CInprocServerTable {
 public:
  static CInprocServerTable& Instance();

  // Asks the DllGetClassObject of the library at path (a path already
  // checked), opening it first when needed. CO_E_ERRORINDLL for a file that
  // does not load or lacks the export.
  HRESULT GetClassObject(const std::string& path, REFCLSID rclsid, REFIID riid, void** ppv);
  // Held across a whole activation, so that freeing waits for it.
  std::unique_lock<std::recursive_mutex> Serialize() { return std::unique_lock(m_lock); }
  // Closes every library whose DllCanUnloadNow gives S_OK (one without that
  // export stays).
  void FreeUnused();

 private:
  CInprocServerTable() = default;

  struct SServer {
    void* hModule;
    LPFNGETCLASSOBJECT pfnGetClassObject;
    LPFNCANUNLOADNOW pfnCanUnloadNow;  // may be null
  };

  std::recursive_mutex m_lock;  // a class object may activate others while made
  std::map<std::string, SServer> m_servers;
};
