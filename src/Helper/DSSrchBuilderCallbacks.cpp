/*
 * Implements the builder callbacks: a class-id check that can refuse every filter except the four
 * family decoders, a configuration step for those decoders once they are added, and a pass-through
 * to an optional outer callback after each step.
 */
#include "Helper/DSSrchBuilderCallbacks.h"

#include "Helper/DirectShowHelperTarnDigital.h"
#include "logger/KVCheckedSteps.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace DirectShowHelper {
namespace {

// The class ids accepted when only family decoders are allowed; no splitter or source is among
// them, so those are refused too.
bool IsTarnDecoder(REFCLSID clsid) {
  return clsid == CLSID_TarnVideoDecoder || clsid == CLSID_TarnVideoDecoderOld || clsid == CLSID_TarnVideoDecoderHD ||
         clsid == CLSID_TarnAudioDecoder;
}

}  // namespace

HRESULT CDSSrchBuilderCallbacks::CreateDSSrchBuilderCallbacks(IVoConfigurationCallbacks* pCallback,
                                                              LONG lTarnVideoDecoderFlags,
                                                              LONG lTarnAudioDecoderFlags,
                                                              IVoConfigurationCallbacks** ppCallbacks) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppCallbacks);
  *ppCallbacks = nullptr;
  CComObject<CDSSrchBuilderCallbacks>* pObj = nullptr;
  KV_CHECK_CALL(hr, CComObject<CDSSrchBuilderCallbacks>::CreateInstance(&pObj));
  // The outer callback and flags are set before the object is handed out, so the builder never
  // calls it with the zero defaults.
  pObj->m_pCallback = pCallback;
  pObj->m_lTarnVideoDecoderFlags = lTarnVideoDecoderFlags;
  pObj->m_lTarnAudioDecoderFlags = lTarnAudioDecoderFlags;
  pObj->AddRef();
  *ppCallbacks = pObj;
  return hr;
}

HRESULT CDSSrchBuilderCallbacks::BeforeFilterAdded(REFCLSID clsid) {
  // Either flag restricts both kinds: audio flags with ETAD_OnlyTarnDecoders and video flags of 0
  // still refuse a non-family video decoder.
  const bool bOnlyTarn =
      (m_lTarnAudioDecoderFlags & ETAD_OnlyTarnDecoders) || (m_lTarnVideoDecoderFlags & ETVD_OnlyTarnDecoders);
  if (bOnlyTarn && !IsTarnDecoder(clsid)) {
    KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityInfo, KV_LOG_CATEGORY,
                         L"Blocking filter %ls as only Tarn Decoders are allowed", GuidToString(clsid).c_str());
    // A refused filter is never shown to the outer callback.
    return E_FAIL;
  }
  return m_pCallback ? m_pCallback->BeforeFilterAdded(clsid) : S_OK;
}

HRESULT CDSSrchBuilderCallbacks::AfterFilterAdded(REFCLSID clsid, IBaseFilter* pFilter) {
  HRESULT hr = S_OK;
  KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityInfo, KV_LOG_CATEGORY, L"Trying filter %ls",
                       GuidToString(clsid).c_str());
  // TarnVideoDecoder and the old video decoder share one configuration call; the HD decoder and
  // the audio decoder each get their own, with the matching flags.
  if (clsid == CLSID_TarnVideoDecoder || clsid == CLSID_TarnVideoDecoderOld) {
    KV_CHECK_CALL(hr, ConfigTarnVideoDecoder(pFilter, m_lTarnVideoDecoderFlags));
  } else if (clsid == CLSID_TarnVideoDecoderHD) {
    KV_CHECK_CALL(hr, ConfigTarnVideoDecoderHD(pFilter, m_lTarnVideoDecoderFlags));
  } else if (clsid == CLSID_TarnAudioDecoder) {
    KV_CHECK_CALL(hr, ConfigTarnAudioDecoder(pFilter, m_lTarnAudioDecoderFlags));
  }
  // Once control reaches this line, the outer callback's answer takes the place of hr; without an
  // outer callback, hr from the configuration step is returned.
  return m_pCallback ? m_pCallback->AfterFilterAdded(clsid, pFilter) : hr;
}

}  // namespace DirectShowHelper
