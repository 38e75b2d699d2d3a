// CDSSrchBuilderCallbacks: told by the family's source graph builder about
// every filter it inserts. It may refuse filters that are not the family's
// decoders (flags) and configures the family's decoders once they are in;
// an outer callback, when given, is told the same after it.
#pragma once

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/Com.h"

namespace DirectShowHelper {

class CDSSrchBuilderCallbacks : public IVoConfigurationCallbacks, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IVoConfigurationCallbacks>(this, riid, ppv);
  }

  static HRESULT CreateDSSrchBuilderCallbacks(IVoConfigurationCallbacks* pCallback, LONG lTarnVideoDecoderFlags,
                                              LONG lTarnAudioDecoderFlags, IVoConfigurationCallbacks** ppCallbacks);

  // E_FAIL for a filter other than the family's four decoders when the
  // flags allow only those.
  HRESULT BeforeFilterAdded(REFCLSID clsid) override;
  HRESULT AfterFilterAdded(REFCLSID clsid, IBaseFilter* pFilter) override;

 private:
  CComPtr<IVoConfigurationCallbacks> m_pCallback;
  LONG m_lTarnVideoDecoderFlags = 0;
  LONG m_lTarnAudioDecoderFlags = 0;
};

}  // namespace DirectShowHelper
