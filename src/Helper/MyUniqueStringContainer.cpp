/*
 * Keeps distinct strings in insertion order with linear lookups. Null is never stored, so
 * Contains(null) is false and Add(null) does nothing.
 */
#include "Helper/MyUniqueStringContainer.h"

#include <algorithm>

namespace MetaData {

const wchar_t* CMyUniqueStringContainer::GetAt(ULONG nIndex) const {
  return nIndex < m_vecValues.size() ? m_vecValues[nIndex].c_str() : nullptr;
}

bool CMyUniqueStringContainer::Contains(const wchar_t* pszValue) const {
  return pszValue && std::find(m_vecValues.begin(), m_vecValues.end(), pszValue) != m_vecValues.end();
}

void CMyUniqueStringContainer::Add(const wchar_t* pszValue) {
  if (pszValue && !Contains(pszValue)) m_vecValues.emplace_back(pszValue);
}

}  // namespace MetaData
