// CStringReceiver: collects one string value from a property container.
#pragma once

#include <string>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CStringReceiver final : public IStringReceiver {
 public:
  // Replaces the text held; null counts as the empty string.
  void Receive(const wchar_t* pszValue) override { m_strValue = pszValue ? pszValue : L""; }
  const std::wstring& GetValue() const { return m_strValue; }

 private:
  std::wstring m_strValue;
};

}  // namespace RoRezuVezo
