// ChangeableEnumPins: a pin list that can grow, enumerated through IEnumPins.
#pragma once

#include <vector>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/Com.h"

// Every method locks the object itself through std::lock_guard on *this.
class CChangeableEnumPins : public IChangeableEnumPins, public IEnumPins, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IChangeableEnumPins, IEnumPins>(this, riid, ppv);
  }

  HRESULT Add(IPin* pPin) override;

  HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cPins) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumPins** ppEnum) override;

 private:
  // One reference per added pin, in the order they were added; duplicates are kept.
  std::vector<CComPtr<IPin>> m_pins;
  // Index of the next pin Next hands out, from 0 up to m_pins.size().
  size_t m_nPos = 0;
};
