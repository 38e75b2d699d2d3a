// CEnumMediaTypes: the types a pin of our own offers (its GetMediaType from
// position 0 on), each handed out as a task-allocated copy. It holds a
// reference on the pin; when the offered types change (type version) it
// answers VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include "platform/dshow/DShow.h"
#include "platform/dshow/base/Unknown.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  // pStart: the enumerator whose position a clone starts at, or null.
  CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pStart);
  ~CEnumMediaTypes() override;

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cMediaTypes) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool OutOfSync() const;

  CBasePin* m_pPin;
  int m_nPosition = 0;
  LONG m_lVersion;
};
