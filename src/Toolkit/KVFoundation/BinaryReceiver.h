// CBinaryReceiver: collects one binary value from a property container.
#pragma once

#include <vector>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CBinaryReceiver final : public IBinaryReceiver {
 public:
  // Replaces the bytes held; a null pointer leaves them empty.
  void Receive(const BYTE* pData, ULONG cbSize) override {
    if (pData) {
      m_vecValue.assign(pData, pData + cbSize);
    } else {
      m_vecValue.clear();
    }
  }
  const std::vector<BYTE>& GetValue() const { return m_vecValue; }

 private:
  std::vector<BYTE> m_vecValue;
};

}  // namespace RoRezuVezo
