// The DllGetClassObject exports of the shared objects loaded in the process,
// for in-process activation.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComApi.h"

class CModuleList {
 public:
  // Takes a snapshot of the loaded shared objects that export
  // DllGetClassObject and holds each one open (without loading anything)
  // while the list lives.
  CModuleList();
  ~CModuleList();
  CModuleList(const CModuleList&) = delete;
  CModuleList& operator=(const CModuleList&) = delete;

  // The distinct DllGetClassObject functions, in the load order of the
  // objects that export them.
  const std::vector<LPFNGETCLASSOBJECT>& ClassObjectGetters() const { return m_getters; }

 private:
  // The paths of the loaded objects that export DllGetClassObject themselves.
  static std::vector<std::string> LoadedPaths();
  void AddModule(const std::string& path);

  std::vector<void*> m_handles;
  std::vector<LPFNGETCLASSOBJECT> m_getters;
};
