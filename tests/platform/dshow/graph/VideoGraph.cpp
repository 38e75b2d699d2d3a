/*
 * Builds DirectShow test graphs that carry a video file through a stream source, a splitter, a
 * decoder picked by the source graph builder and a colour converter limited to RGB32, and end in
 * the test renderer. Create must run first, because every later step adds filters to pGraph.
 * AddSource or AddAsfReader then fills pSplitter, SplitterVideoPin picks its video output, and
 * DecodeAndRender finishes the chain; Build runs these steps in that order. Each step chains its
 * HRESULTs, so the first failure skips the remaining calls and is the value returned. Clear
 * empties the graph and releases the members, so the same object can be built again.
 */
#include "VideoGraph.h"

#include <cstdlib>
#include <mutex>

#include "Toolkit/KVFoundation/KVFStreams.h"
#include "fixtures/videos/TestVideos.h"
#include "platform/dshow/DShowModule.h"
#include "platform/dshow/MediaType.h"
#include "platform/system/TextConversion.h"

const std::string& VideoFolder() { return TestVideoFolder(); }

// Joins with a forward slash: "a.mp4" under "/v" gives "/v/a.mp4".
std::string VideoPath(const char* pszName) { return VideoFolder() + "/" + pszName; }

// Walks the pins in enumeration order and returns the first one of the asked direction that offers
// at least one media type of the major type. GUID_NULL sets bMatch before the type loop, so any
// pin of that direction matches without its types being enumerated. The out pointer is cleared
// first, so it stays null on VFW_E_NOT_FOUND and on an enumeration error.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majortype, IPin** ppPin) {
  *ppPin = nullptr;
  CComPtr<IEnumPins> pPins;
  HRESULT hr = pFilter->EnumPins(&pPins);
  if (FAILED(hr)) return hr;
  // The loop step releases each pin before Next writes the next one into the same pointer; any
  // result other than S_OK, including S_FALSE at the end, stops the loop.
  for (CComPtr<IPin> pPin; pPins->Next(1, &pPin, nullptr) == S_OK; pPin.Release()) {
    PIN_DIRECTION pinDir;
    pPin->QueryDirection(&pinDir);
    if (pinDir != dir) continue;
    CComPtr<IEnumMediaTypes> pTypes;
    pPin->EnumMediaTypes(&pTypes);
    bool bMatch = majortype == GUID_NULL;
    // If EnumMediaTypes fails, pTypes stays null and the pin can only match through GUID_NULL.
    // Each type that Next returns is freed, the matching one included.
    for (AM_MEDIA_TYPE* pmt = nullptr; !bMatch && pTypes && pTypes->Next(1, &pmt, nullptr) == S_OK;) {
      bMatch = pmt->majortype == majortype;
      DeleteMediaType(pmt);
    }
    // CopyTo adds a reference for the caller; the loop's own reference is dropped when pPin goes
    // out of scope.
    if (bMatch) return pPin.CopyTo(ppPin);
  }
  return VFW_E_NOT_FOUND;
}

HRESULT VideoGraph::Create() {
  HRESULT hr = LoadDirectShowModules();
  // Order matters: the modules are loaded, then the graph is made, then the renderer is added to
  // it. A failure skips the later graph calls and is returned.
  if (SUCCEEDED(hr)) hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, &pGraph);
  pRenderer = CTestRenderer::Create();
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pRenderer, L"AV Grabber");
  return hr;
}

HRESULT VideoGraph::AddSource(const std::string& strPath, REFCLSID clsidSplitter) {
  CComPtr<IStream> pStream;
  // The UTF-8 path is widened for the file stream; if opening fails, that error is returned before
  // any filter is made.
  HRESULT hr = CreateLocalFileSystemStream(WideFromUtf8(strPath).c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream);
  return SUCCEEDED(hr) ? AddSource(pStream, clsidSplitter) : hr;
}

HRESULT VideoGraph::AddSource(IStream* pStream, REFCLSID clsidSplitter) {
  // The source reads pStream once OpenStream has been called. The splitter's first input pin, of
  // any media type, is joined to it with ConnectDirect and no media type, so the two pins
  // negotiate the type themselves.
  HRESULT hr = CoCreateInstance(CLSID_TarnFileSourceAsync, nullptr, CLSCTX_INPROC_SERVER, &pSource);
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pSource, L"Tarn File Source (Async.)");
  CComPtr<ITarnIStreamFileSource> pOpen;
  if (SUCCEEDED(hr)) hr = pSource.QueryInterface(&pOpen);
  if (SUCCEEDED(hr)) hr = pOpen->OpenStream(pStream, nullptr);
  if (SUCCEEDED(hr)) hr = CoCreateInstance(clsidSplitter, nullptr, CLSCTX_INPROC_SERVER, &pSplitter);
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pSplitter, L"Splitter");
  CComPtr<IPin> pOut, pIn;
  if (SUCCEEDED(hr)) hr = pSource->FindPin(L"Output", &pOut);
  // The source's pin is found by its name; the splitter's is found by direction, because its class
  // depends on clsidSplitter.
  if (SUCCEEDED(hr)) hr = FindPin(pSplitter, PINDIR_INPUT, GUID_NULL, &pIn);
  if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pOut, pIn, nullptr);
  return hr;
}

HRESULT VideoGraph::AddAsfReader(const std::string& strPath) {
  // The ASF reader serves as both source and splitter. It loads the path itself and is stored in
  // pSplitter, so SplitterVideoPin works the same on this route, while pSource stays null.
  HRESULT hr = CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, &pSplitter);
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pSplitter, L"WM ASF Reader");
  CComPtr<IFileSourceFilter> pLoad;
  if (SUCCEEDED(hr)) hr = pSplitter.QueryInterface(&pLoad);
  if (SUCCEEDED(hr)) hr = pLoad->Load(WideFromUtf8(strPath).c_str(), nullptr);
  return hr;
}

HRESULT VideoGraph::SplitterVideoPin(IPin** ppPin) { return FindPin(pSplitter, PINDIR_OUTPUT, MEDIATYPE_Video, ppPin); }

// The builder gets the graph and, if given, the callbacks. It is handed the video pin wrapped in a
// one-pin list and returns a list of decoded pins, of which only the first is used.
HRESULT VideoGraph::DecodeAndRender(IPin* pVideoPin, IVoConfigurationCallbacks* pCallbacks) {
  CComPtr<IVoDSSrcGraphBuilder> pBuilder;
  CComPtr<IChangeableEnumPins> pList;
  CComPtr<IEnumPins> pIn, pOut;
  HRESULT hr = CoCreateInstance(CLSID_VoDSSrcGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, &pBuilder);
  if (SUCCEEDED(hr)) hr = pBuilder->SetFiltergraph(pGraph);
  if (SUCCEEDED(hr) && pCallbacks) hr = pBuilder->AddCallbacks(pCallbacks);
  if (SUCCEEDED(hr)) hr = CoCreateInstance(CLSID_ChangeableEnumPins, nullptr, CLSCTX_INPROC_SERVER, &pList);
  if (SUCCEEDED(hr)) hr = pList->Add(pVideoPin);
  if (SUCCEEDED(hr)) hr = pList.QueryInterface(&pIn);
  if (SUCCEEDED(hr)) hr = pBuilder->Decode(pIn, &pOut);
  CComPtr<IPin> pDecoded;
  // An empty output list becomes VFW_E_NOT_FOUND, so the converter is never added without a pin to
  // feed it.
  if (SUCCEEDED(hr)) hr = pOut->Next(1, &pDecoded, nullptr) == S_OK ? S_OK : VFW_E_NOT_FOUND;
  CComPtr<IBaseFilter> pConverter;
  if (SUCCEEDED(hr)) hr = CoCreateInstance(CLSID_TarnColorspaceConverter, nullptr, CLSCTX_INPROC_SERVER, &pConverter);
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pConverter, L"Tarn Colorspace Converter");
  CComPtr<IPin> pConvIn, pConvOut;
  if (SUCCEEDED(hr)) hr = pConverter->FindPin(L"sink", &pConvIn);
  if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pDecoded, pConvIn, nullptr);
  CComPtr<ITarnColorspaceConfig> pConfig;
  if (SUCCEEDED(hr)) hr = pConverter.QueryInterface(&pConfig);
  // Clearing before the add leaves RGB32 as the converter's only output format, which is what the
  // renderer then connects to.
  if (SUCCEEDED(hr)) hr = pConfig->ClearOutputFormats();
  if (SUCCEEDED(hr)) hr = pConfig->AddOutputFormat(TARN_CSC_OUTPUT_RGB32);
  if (SUCCEEDED(hr)) hr = pConverter->FindPin(L"src", &pConvOut);
  if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pConvOut, static_cast<IPin*>(pRenderer.Get()), nullptr);
  return hr;
}

HRESULT VideoGraph::Build(const std::string& strPath, REFCLSID clsidSplitter) {
  HRESULT hr = Create();
  // CLSID_WMAsfReader selects the path-loading reader; any other class id is made as a splitter
  // behind the stream source. Build passes no callbacks to DecodeAndRender.
  if (SUCCEEDED(hr)) hr = clsidSplitter == CLSID_WMAsfReader ? AddAsfReader(strPath) : AddSource(strPath, clsidSplitter);
  CComPtr<IPin> pVideo;
  if (SUCCEEDED(hr)) hr = SplitterVideoPin(&pVideo);
  if (SUCCEEDED(hr)) hr = DecodeAndRender(pVideo);
  return hr;
}

HRESULT VideoGraph::Run() {
  CComPtr<IMediaControl> pControl;
  HRESULT hr = pGraph.QueryInterface(&pControl);
  return SUCCEEDED(hr) ? pControl->Run() : hr;
}

HRESULT VideoGraph::Stop() {
  CComPtr<IMediaControl> pControl;
  HRESULT hr = pGraph.QueryInterface(&pControl);
  return SUCCEEDED(hr) ? pControl->Stop() : hr;
}

// The filters are copied into a vector before any is removed, so the enumerator is never walked
// while the graph changes under it. pRenderer is not released; only pSource, pSplitter and pGraph
// are.
void VideoGraph::Clear() {
  if (!pGraph) return;
  CComPtr<IEnumFilters> pFilters;
  std::vector<CComPtr<IBaseFilter>> filters;
  if (SUCCEEDED(pGraph->EnumFilters(&pFilters)))
    for (CComPtr<IBaseFilter> p; pFilters->Next(1, &p, nullptr) == S_OK; p.Release()) filters.push_back(p);
  for (auto& p : filters) pGraph->RemoveFilter(p);
  pSource.Release();
  pSplitter.Release();
  pGraph.Release();
}
