// CElementFilter: a DirectShow filter that is one GStreamer element or bin;
// its pins are the element's pads. The graph adds the element to its
// pipeline. Filters of the product family derive from it (the class is
// exported) and add their own interfaces; they create their element in
// FinalConstruct and hand it to SetElement.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/com/Com.h"
#include "platform/dshow/graph/GstRef.h"
#include "platform/dshow/graph/KvGraphInterfaces.h"

class CPadPin;

class KV_DSHOW_EXPORT CElementFilter : public IBaseFilter, public IKvElementFilter, public CComObjectRootEx {
 public:
  CElementFilter();
  virtual ~CElementFilter();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IBaseFilter, IMediaFilter, IPersist, IKvElementFilter>(this, riid, ppv);
  }
  void FinalRelease();

  // Takes over the element (a floating reference is sunk) with its class id.
  HRESULT SetElement(GstElement* pElement, REFCLSID clsid);
  // Makes the element of an installed factory.
  HRESULT SetElementFromFactory(const char* pszFactory, REFCLSID clsid);
  // How long a connection to the input may let data flow (0: not at all).
  void SetInputParseTimeout(DWORD dwMs);
  // Outputs are known only after the element said no-more-pads (for bins
  // whose inner demuxer adds pads).
  void SetAwaitNoMorePads(bool bAwait) { m_bAwaitNoMorePads = bAwait; }

  IBaseFilter* Filter() { return this; }
  ULONG AddRefFilter() { return static_cast<IBaseFilter*>(this)->AddRef(); }
  ULONG ReleaseFilter() { return static_cast<IBaseFilter*>(this)->Release(); }
  // The graph the filter is in, with a reference; null when none.
  CComPtr<IFilterGraph> Graph();
  CComPtr<IKvFilterGraph> KvGraph();

  // IPersist / IMediaFilter: the graph drives the element's state.
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT Stop() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Run(REFERENCE_TIME) override { return S_OK; }
  HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;

  // IBaseFilter
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  // IKvElementFilter
  GstElement* Element() override { return m_element.get(); }
  HRESULT PinOfPad(GstPad* pPad, IPin** ppPin) override;
  DWORD InputParseTimeoutMs() override { return m_dwParseTimeoutMs; }
  HRESULT OutputsKnown() override;
  void SetPadHold(std::shared_ptr<CPadHold> hold) override;

 protected:
  // The name of a pad's pin; the pad's name unless a filter says otherwise.
  virtual std::wstring PinName(GstPad* pPad);
  // Whether a pad shows as a pin (a filter may hide pads until it is opened).
  virtual bool ShowsPad(GstPad*) { return true; }
  // Tells the graph's waiters that the element changed (pads, state).
  void NotifyGraph();

 private:
  static void OnPadAdded(GstElement*, GstPad* pPad, gpointer pSelf);
  static void OnNoMorePads(GstElement*, gpointer pSelf);
  void WatchOutputPad(GstPad* pPad);
  bool HasSometimesOutputs() const;
  std::vector<GstRef<GstPad>> ShownPads();

  GstRef<GstElement> m_element;
  CLSID m_clsid{};
  std::wstring m_strName;
  IFilterGraph* m_pGraph = nullptr;  // no reference: the graph holds the filter
  IKvFilterGraph* m_pKvGraph = nullptr;
  std::shared_ptr<CPadHold> m_hold;
  std::map<GstPad*, std::unique_ptr<CPadPin>> m_pins;
  std::vector<gulong> m_signals;
  std::atomic<bool> m_bNoMorePads{false};
  DWORD m_dwParseTimeoutMs = 0;
  bool m_bAwaitNoMorePads = false;
};

// The QueryInterface table of a filter derived from CElementFilter: its own
// interfaces, then those of CElementFilter (which answers IUnknown).
template <class... Extra, class T>
HRESULT ElementQueryInterface(T* self, REFIID riid, void** ppv) {
  if (riid != IID_IUnknown) {
    HRESULT hr = QueryInterfaceFor<Extra...>(self, riid, ppv);
    if (hr != E_NOINTERFACE) return hr;
  }
  return self->CElementFilter::InternalQueryInterface(riid, ppv);
}
