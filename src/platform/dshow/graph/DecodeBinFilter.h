// CDecodeBinFilter: decodebin as a filter. Before decodebin plugs an element
// of a factory, the graph's builder callback (its site) is shown the
// factory's moniker, then the filter's own before-hook is asked; a failure of
// either skips that factory, so decodebin falls back to the next one. After
// an element was added inside, it gets the process's share of decoder
// threads (DecoderThreads.h) and the after-hook gets a filter wrapping it.
// A connection to its input lets data flow until its decoded pads are known.
#pragma once

#include <functional>

#include "platform/dshow/graph/ElementFilter.h"

class KV_DSHOW_EXPORT CDecodeBinFilter : public CElementFilter {
 public:
  using BeforeHook = std::function<HRESULT(REFCLSID clsid)>;
  using AfterHook = std::function<void(REFCLSID clsid, IBaseFilter* pFilter)>;

  HRESULT FinalConstruct();
  void FinalRelease();

  static HRESULT Create(BeforeHook before, AfterHook after, IBaseFilter** ppFilter);

 private:
  static gint OnAutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* pFactory,
                                                  gpointer pSelf);
  static void OnDeepElementAdded(GstBin*, GstBin*, GstElement* pElement, gpointer pSelf);
  bool SiteAccepts(GstElementFactory* pFactory);

  BeforeHook m_before;
  AfterHook m_after;
  std::vector<gulong> m_hookSignals;
};
