// Test support: the small videos of the fixture script (made once per build
// folder), and a graph built the way the component builds its thumbnail
// graph: stream source → splitter → source graph builder (decodebin) →
// colour converter (RGB32) → a test renderer of another kind.
#pragma once

#include <string>

#include "TestRenderer.h"
#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"

// The folder with the videos; empty when the script failed.
const std::string& VideoFolder();
std::string VideoPath(const char* pszName);

struct VideoGraph {
  CComPtr<IGraphBuilder> pGraph;
  CComPtr<CComObject<CTestRenderer>> pRenderer;
  CComPtr<IBaseFilter> pSource;
  CComPtr<IBaseFilter> pSplitter;

  // A new graph with the renderer in it (under "AV Grabber").
  HRESULT Create();
  // Source over the file's stream and the splitter connected behind it.
  HRESULT AddSource(const std::string& strPath, REFCLSID clsidSplitter);
  HRESULT AddSource(IStream* pStream, REFCLSID clsidSplitter);
  // Or the ASF reader opened on the path.
  HRESULT AddAsfReader(const std::string& strPath);
  // The first output pin of the splitter that offers video.
  HRESULT SplitterVideoPin(IPin** ppPin);
  // Decodes the pin and connects the colour converter and the renderer.
  HRESULT DecodeAndRender(IPin* pVideoPin, IVoConfigurationCallbacks* pCallbacks = nullptr);
  // All of the above for one file.
  HRESULT Build(const std::string& strPath, REFCLSID clsidSplitter);
  HRESULT Run();
  HRESULT Stop();
  // Removes every filter, then releases the graph.
  void Clear();
};

// The first pin of the filter in that direction offering the major type
// (GUID_NULL: any).
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majortype, IPin** ppPin);
