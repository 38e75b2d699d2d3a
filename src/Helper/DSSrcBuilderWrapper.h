// CDSSrcBuilderWrapper: decodes source pins with the family's source graph
// builder for one graph: makes the builder, hands it the graph and the
// callbacks, and turns pin lists into the enumerators it takes and gives.
#pragma once

#include <vector>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/ComPtr.h"

namespace DirectShowHelper {

using PinList = std::vector<CComPtr<IPin>>;

class CDSSrcBuilderWrapper {
 public:
  CDSSrcBuilderWrapper(IGraphBuilder* pGraph, IVoConfigurationCallbacks* pCallback)
      : m_pGraph(pGraph), m_pCallback(pCallback) {}

  static HRESULT PinListToEnumPins(const PinList& listPins, IEnumPins** ppEnumPins);
  HRESULT InitSourceBuilder(LONG lTarnVideoDecoderFlags, LONG lTarnAudioDecoderFlags,
                            IVoDSSrcGraphBuilder** ppSourceBuilder);
  HRESULT Decode(IEnumPins* pEnumInPins, LONG lTarnVideoDecoderFlags, LONG lTarnAudioDecoderFlags,
                 IEnumPins** ppEnumOutPins);
  // The same with lists; the decoded pins split into video and audio.
  HRESULT Decode(IEnumPins* pEnumPins, LONG eFlags, LONG lAudioFlags, PinList& listDecodedVideoPins,
                 PinList& listDecodedAudioPins);

 private:
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IVoConfigurationCallbacks> m_pCallback;
};

}  // namespace DirectShowHelper
