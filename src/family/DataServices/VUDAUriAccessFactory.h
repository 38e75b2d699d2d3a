// The data-services URI access factory as it stands on Linux. The family's
// data-services component has no Linux counterpart: local files never reach
// it (the streams open them directly), and it serves no other URI, so every
// accessor request fails with E_FAIL and callers take their documented
// fallback (a failed stream, an unknown source time, an empty media type).
//
// Callers obtain the factory with CreateVUDAUriAccessFactory. There is no
// outside module that could be activated by class id, so creating it through
// the object model's activation would only ever report an unregistered class.
#pragma once

#include "family/DataServices/VUDAInterfaces.h"

class CVUDAUriAccessFactory : public CComObjectRootEx, public IVUDAUriAccessFactory {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IVUDAUriAccessFactory>(this, riid, ppv);
  }

  // E_POINTER without a VARIANT, E_INVALIDARG without a URI or accessor name,
  // otherwise E_FAIL with the VARIANT left empty.
  HRESULT OpenUriAs(BSTR bstrUri, BSTR bstrAccessor, VARIANT* pvAccessor) override;
};

// A new factory with one reference.
HRESULT CreateVUDAUriAccessFactory(IVUDAUriAccessFactory** ppFactory);
