// CRoRezuVezoHandlerReleaser2: owns a metadata handler for one scope and
// gives it back to the library (ReleaseMetaDataHandler2) when the scope ends.
#pragma once

#include "Helper/RoRezuVezoLibrary.h"

namespace RoRezuVezo {

class CRoRezuVezoHandlerReleaser2 {
 public:
  // Takes a handler from the library (null when it has none).
  CRoRezuVezoHandlerReleaser2() : m_pHandler(GetMetaDataHandler2()) {}
  ~CRoRezuVezoHandlerReleaser2() { ReleaseMetaDataHandler2(m_pHandler); }
  CRoRezuVezoHandlerReleaser2(const CRoRezuVezoHandlerReleaser2&) = delete;
  CRoRezuVezoHandlerReleaser2& operator=(const CRoRezuVezoHandlerReleaser2&) = delete;

  IMetaDataHandler* Get() const { return m_pHandler; }
  IMetaDataHandler* operator->() const { return m_pHandler; }
  explicit operator bool() const { return m_pHandler != nullptr; }

 private:
  IMetaDataHandler* m_pHandler;
};

}  // namespace RoRezuVezo
