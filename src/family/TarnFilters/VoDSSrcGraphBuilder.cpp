/*
 * Builds the decoding part of a DirectShow graph behind a source. SetFiltergraph and AddCallbacks
 * must come before Decode, which fails with E_UNEXPECTED without a graph. Decode walks the input
 * pins and has DecodePin add and connect one decoder filter per pin, gathering the decoder's
 * output pins into one changeable enumerator. All three public methods take the object's own lock;
 * DecodePin runs under the lock held by Decode.
 */
#include "family/TarnFilters/VoDSSrcGraphBuilder.h"

#include "family/TarnFilters/ChangeableEnumPins.h"
#include "platform/dshow/graph/DecodeBinFilter.h"

HRESULT CVoDSSrcGraphBuilder::SetFiltergraph(IGraphBuilder* pGraph) {
  std::lock_guard lock(*this);
  m_pGraph = pGraph;
  return S_OK;
}

HRESULT CVoDSSrcGraphBuilder::AddCallbacks(IVoConfigurationCallbacks* pCallbacks) {
  if (!pCallbacks) return E_POINTER;
  std::lock_guard lock(*this);
  m_callbacks.emplace_back(pCallbacks);
  return S_OK;
}

HRESULT CVoDSSrcGraphBuilder::DecodePin(IPin* pPin, IChangeableEnumPins* pOutPins) {
  // The callbacks are copied so the lambdas own references to them after this call returns.
  const auto callbacks = m_callbacks;
  auto before = [callbacks](REFCLSID clsid) {
    for (const auto& pCallbacks : callbacks) {
      HRESULT hr = pCallbacks->BeforeFilterAdded(clsid);
      // The first failing callback vetoes the filter; later callbacks are not asked.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  };
  auto after = [callbacks](REFCLSID clsid, IBaseFilter* pFilter) {
    for (const auto& pCallbacks : callbacks) pCallbacks->AfterFilterAdded(clsid, pFilter);
  };
  CComPtr<IBaseFilter> pDecoder;
  HRESULT hr = CDecodeBinFilter::Create(before, after, &pDecoder);
  if (FAILED(hr)) return hr;
  hr = m_pGraph->AddFilter(pDecoder, L"Tarn Source Decoder");
  if (FAILED(hr)) return hr;
  CComPtr<IPin> pDecoderIn;
  hr = pDecoder->FindPin(L"sink", &pDecoderIn);
  // ConnectDirect passes no media type, so the pins agree on one themselves.
  if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(pPin, pDecoderIn, nullptr);
  CComPtr<IEnumPins> pPins;
  if (SUCCEEDED(hr)) hr = pDecoder->EnumPins(&pPins);
  if (FAILED(hr)) {
    // The decoder is taken out again so a failed pin leaves no unconnected filter in the graph.
    m_pGraph->RemoveFilter(pDecoder);
    return hr;
  }
  for (CComPtr<IPin> pOut; pPins->Next(1, &pOut, nullptr) == S_OK; pOut.Release()) {
    PIN_DIRECTION dir;
    // Input pins of the decoder are skipped; a pin whose direction cannot be read is skipped too.
    if (SUCCEEDED(pOut->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) pOutPins->Add(pOut);
  }
  return S_OK;
}

HRESULT CVoDSSrcGraphBuilder::Decode(IEnumPins* pEnumInPins, IEnumPins** ppEnumOutPins) {
  if (!pEnumInPins || !ppEnumOutPins) return E_POINTER;
  *ppEnumOutPins = nullptr;
  std::lock_guard lock(*this);
  if (!m_pGraph) return E_UNEXPECTED;
  CComObject<CChangeableEnumPins>* pOut = nullptr;
  HRESULT hr = CComObject<CChangeableEnumPins>::CreateInstance(&pOut);
  if (FAILED(hr)) return hr;
  CComPtr<IChangeableEnumPins> pOutPins(pOut);
  // Reset so every input pin is visited even if the caller's enumerator was already advanced.
  pEnumInPins->Reset();
  HRESULT hrLast = VFW_E_NOT_FOUND;
  bool bAny = false;
  for (CComPtr<IPin> pPin; pEnumInPins->Next(1, &pPin, nullptr) == S_OK; pPin.Release()) {
    hrLast = DecodePin(pPin, pOutPins);
    bAny = bAny || SUCCEEDED(hrLast);
  }
  // One decoded pin is enough for success. With no pins, the result is VFW_E_NOT_FOUND; otherwise
  // it is the last failure, e.g. the third pin's code when all three fail.
  if (!bAny) return hrLast;
  return pOutPins.QueryInterface(ppEnumOutPins);
}
