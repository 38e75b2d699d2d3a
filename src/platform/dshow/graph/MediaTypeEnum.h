// CMediaTypeEnum: IEnumMediaTypes over a list of media types; each type
// handed out is a task-allocated copy.
#pragma once

#include <vector>

#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"

class CMediaTypeEnum : public IEnumMediaTypes, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IEnumMediaTypes>(this, riid, ppv);
  }
  void FinalRelease();

  // Takes over the task-allocated types.
  static HRESULT Create(std::vector<AM_MEDIA_TYPE*> types, IEnumMediaTypes** ppEnum);

  HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cMediaTypes) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMediaTypes** ppEnum) override;

 private:
  std::vector<AM_MEDIA_TYPE*> m_types;
  size_t m_nPos = 0;
};
