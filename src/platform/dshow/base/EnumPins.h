// CEnumPins: the pins of a filter of our own, in index order. It holds a
// reference on the filter; when the filter's pins change (pin version) the
// enumerator answers VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include "platform/dshow/DShow.h"
#include "platform/dshow/base/Unknown.h"

class CBaseFilter;

inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = static_cast<HRESULT>(0x80040203u);

class CEnumPins : public CUnknown, public IEnumPins {
 public:
  // pStart: the enumerator whose position a clone starts at, or null.
  CEnumPins(CBaseFilter* pFilter, const CEnumPins* pStart);
  ~CEnumPins() override;

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cPins) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumPins** ppEnum) override;

 private:
  bool OutOfSync() const;

  CBaseFilter* m_pFilter;
  int m_nPosition = 0;
  LONG m_lVersion;
};
