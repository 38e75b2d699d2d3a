// VoDSSrcGraphBuilder: decodes output pins of a graph's source side. For each
// input pin it adds a decodebin filter to the graph, connects the pin to it
// and lets data flow until decodebin shows its decoded pins, which Decode
// returns. Every factory decodebin wants to plug is shown to the graph's
// site and to each callback's BeforeFilterAdded (a failure of either skips
// it); each element added inside is told to AfterFilterAdded.
#pragma once

#include <vector>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/Com.h"

class CVoDSSrcGraphBuilder : public IVoDSSrcGraphBuilder, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IVoDSSrcGraphBuilder>(this, riid, ppv);
  }

  HRESULT SetFiltergraph(IGraphBuilder* pGraph) override;
  HRESULT AddCallbacks(IVoConfigurationCallbacks* pCallbacks) override;
  HRESULT Decode(IEnumPins* pEnumInPins, IEnumPins** ppEnumOutPins) override;

 private:
  HRESULT DecodePin(IPin* pPin, IChangeableEnumPins* pOutPins);

  CComPtr<IGraphBuilder> m_pGraph;
  std::vector<CComPtr<IVoConfigurationCallbacks>> m_callbacks;
};
