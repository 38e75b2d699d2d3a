// A shared library opened on first demand and kept for the life of the
// process, as a delay-loaded DLL is: the file is looked for in a given folder
// (normally the folder of the module that asks), then on the loader's own
// search path. A failed open is not remembered: the next demand tries again.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

class CDemandLoadedModule {
 public:
  // fileName is looked for in folder (with its trailing '/') first.
  CDemandLoadedModule(std::string folder, std::string fileName);
  CDemandLoadedModule(const CDemandLoadedModule&) = delete;
  CDemandLoadedModule& operator=(const CDemandLoadedModule&) = delete;

  // The address of the exported symbol, opening the library first if it is
  // not open yet; null when the library or the symbol cannot be found.
  void* Symbol(const char* pszName);

  // Whether the library is open (it never closes once opened).
  bool IsLoaded() const { return m_hModule.load(std::memory_order_acquire) != nullptr; }

 private:
  void* Handle();

  const std::string m_strFolder;
  const std::string m_strFileName;
  std::mutex m_lock;                  // serialises opening
  std::atomic<void*> m_hModule{nullptr};  // set once, under m_lock
};
