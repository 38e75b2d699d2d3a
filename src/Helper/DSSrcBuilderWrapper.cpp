/*
 * Drives the source graph builder for the graph given at construction: each decode makes a new
 * builder, attaches the graph and a callback object carrying the decoder flags, and runs it on the
 * input pins. The list form then turns the builder's output enumerator into video and audio pin
 * lists.
 */
#include "Helper/DSSrcBuilderWrapper.h"

#include "Helper/DSSrchBuilderCallbacks.h"
#include "Helper/DirectShowHelperTarnDigital.h"
#include "logger/KVCheckedSteps.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace DirectShowHelper {

HRESULT CDSSrcBuilderWrapper::PinListToEnumPins(const PinList& listPins, IEnumPins** ppEnumPins) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppEnumPins);
  *ppEnumPins = nullptr;
  CComPtr<IChangeableEnumPins> pChangeableEnumPins;
  KV_CHECK_CALL(hr, pChangeableEnumPins.CoCreateInstance(CLSID_ChangeableEnumPins, nullptr, CLSCTX_INPROC_SERVER));
  // Pins are added in list order, so the enumerator yields them in that order; an empty list adds
  // nothing before the query.
  for (auto it = listPins.begin(); it != listPins.end(); ++it) KV_CHECK_CALL(hr, pChangeableEnumPins->Add(*it));
  KV_CHECK_CALL(hr, pChangeableEnumPins.QueryInterface(ppEnumPins));
  return hr;
}

HRESULT CDSSrcBuilderWrapper::InitSourceBuilder(LONG lTarnVideoDecoderFlags, LONG lTarnAudioDecoderFlags,
                                                IVoDSSrcGraphBuilder** ppSourceBuilder) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppSourceBuilder);
  *ppSourceBuilder = nullptr;
  CComPtr<IVoDSSrcGraphBuilder> pSourceBuilder;
  KV_CHECK_CALL(hr, pSourceBuilder.CoCreateInstance(CLSID_VoDSSrcGraphBuilder));
  // The graph is set before the callbacks are added, and the callbacks wrap m_pCallback with this
  // call's flags, so they can refuse or configure filters as the builder inserts them into
  // m_pGraph.
  KV_CHECK_CALL(hr, pSourceBuilder->SetFiltergraph(m_pGraph));
  CComPtr<IVoConfigurationCallbacks> pCallbacks;
  KV_CHECK_CALL(hr, CDSSrchBuilderCallbacks::CreateDSSrchBuilderCallbacks(m_pCallback, lTarnVideoDecoderFlags,
                                                                         lTarnAudioDecoderFlags, &pCallbacks));
  KV_CHECK_CALL(hr, pSourceBuilder->AddCallbacks(pCallbacks));
  // CopyTo gives the caller its own reference; the local pointer drops its reference on return.
  KV_CHECK_CALL(hr, pSourceBuilder.CopyTo(ppSourceBuilder));
  return hr;
}

HRESULT CDSSrcBuilderWrapper::Decode(IEnumPins* pEnumInPins, LONG lTarnVideoDecoderFlags,
                                     LONG lTarnAudioDecoderFlags, IEnumPins** ppEnumOutPins) {
  HRESULT hr = S_OK;
  CComPtr<IVoDSSrcGraphBuilder> pSourceBuilder;
  // A new builder for each call, so flags from one decode never carry over into the next.
  KV_CHECK_CALL(hr, InitSourceBuilder(lTarnVideoDecoderFlags, lTarnAudioDecoderFlags, &pSourceBuilder));
  KV_CHECK_CALL(hr, pSourceBuilder->Decode(pEnumInPins, ppEnumOutPins));
  return hr;
}

HRESULT CDSSrcBuilderWrapper::Decode(IEnumPins* pEnumInPins, LONG lTarnVideoDecoderFlags, LONG lTarnAudioDecoderFlags,
                                     PinList& decodedVideoPins, PinList& decodedAudioPins) {
  HRESULT hr = S_OK;
  CComPtr<IEnumPins> pEnumOutPins;
  KV_CHECK_CALL(hr, Decode(pEnumInPins, lTarnVideoDecoderFlags, lTarnAudioDecoderFlags, &pEnumOutPins));
  PinList outputPinList;
  KV_CHECK_CALL(hr, EnumPinsToPinList(pEnumOutPins, outputPinList));
  KV_CHECK_CALL(hr, GetVideoAndAudioPins(outputPinList, decodedVideoPins, decodedAudioPins));
  return hr;
}

}  // namespace DirectShowHelper
