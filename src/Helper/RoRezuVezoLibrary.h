// The metadata library RoRezuVezo as the component calls it: the library
// (libRoRezuVezo.so) is loaded on first use, from the folder of the module
// that holds this code or else from the loader's path, once per process, and
// stays loaded.
#pragma once

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CRoRezuVezoLibrary {
 public:
  // The process's one instance; loads the library on the first call.
  static const CRoRezuVezoLibrary& Instance();

  bool IsLoaded() const { return m_pfnGetMetaDataHandler2 && m_pfnReleaseMetaDataHandler2 && m_pfnGetMimeTypeDictionary; }
  // Null when the library is missing.
  IMetaDataHandler* GetMetaDataHandler2() const;
  void ReleaseMetaDataHandler2(IMetaDataHandler* pHandler) const;
  IMimeTypeDictionary* GetMimeTypeDictionary() const;

 private:
  CRoRezuVezoLibrary();

  PFN_GetMetaDataHandler2 m_pfnGetMetaDataHandler2 = nullptr;
  PFN_ReleaseMetaDataHandler2 m_pfnReleaseMetaDataHandler2 = nullptr;
  PFN_GetMimeTypeDictionary m_pfnGetMimeTypeDictionary = nullptr;
};

// The library's three functions; a missing library gives null (and
// ReleaseMetaDataHandler2 does nothing).
IMetaDataHandler* GetMetaDataHandler2();
void ReleaseMetaDataHandler2(IMetaDataHandler* pHandler);
IMimeTypeDictionary* GetMimeTypeDictionary();

}  // namespace RoRezuVezo
