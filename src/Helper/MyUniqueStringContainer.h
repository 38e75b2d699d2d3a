// CMyUniqueStringContainer: an ordered list of distinct strings, handed to
// the metadata library as a set of wanted keys.
#pragma once

#include <string>
#include <vector>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace MetaData {

class CMyUniqueStringContainer final : public RoRezuVezo::IVoUniqueStringContainer {
 public:
  ULONG GetCount() const override { return static_cast<ULONG>(m_vecValues.size()); }
  // Null beyond the end.
  const wchar_t* GetAt(ULONG nIndex) const override;
  bool Contains(const wchar_t* pszValue) const override;
  // Appends a non-null string that is not yet contained.
  void Add(const wchar_t* pszValue);

 private:
  std::vector<std::wstring> m_vecValues;
};

}  // namespace MetaData
