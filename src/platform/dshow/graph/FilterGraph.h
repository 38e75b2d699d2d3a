// CFilterGraph: the filter graph manager (CLSID_FilterGraph) on one
// GstPipeline. Element filters put their elements into the pipeline; pins of
// other filters are reached through bridge sinks. Bus messages become graph
// events on the bus's sync handler. While the graph is built, the pipeline
// pauses as soon as a connection needs data (splitters parse when their input
// is connected); buffers of unconnected outputs are held (CPadHold).
#pragma once

#include <gst/gst.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/graph/GraphEventQueue.h"
#include "platform/dshow/graph/GstRef.h"
#include "platform/dshow/graph/KvGraphInterfaces.h"
#include "platform/dshow/graph/PadHold.h"

class CFilterGraph : public IGraphBuilder,
                     public IMediaControl,
                     public IMediaSeeking,
                     public IMediaEventEx,
                     public IObjectWithSite,
                     public IKvFilterGraph,
                     public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IGraphBuilder, IFilterGraph, IMediaControl, IMediaSeeking, IMediaEventEx, IMediaEvent,
                             IObjectWithSite, IKvFilterGraph>(this, riid, ppv);
  }
  HRESULT FinalConstruct();
  void FinalRelease();

  // IFilterGraph / IGraphBuilder
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect(IPin* ppin) override;
  HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;

  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;

  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* pCapabilities) override;
  HRESULT CheckCapabilities(DWORD* pCapabilities) override;
  HRESULT SetTimeFormat(const GUID* pFormat) override;
  HRESULT GetTimeFormat(GUID* pFormat) override;
  HRESULT GetDuration(LONGLONG* pDuration) override;
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;

  // IMediaEvent(Ex)
  HRESULT GetEventHandle(OAEVENT* hEvent) override;
  HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  // IObjectWithSite
  HRESULT SetSite(IUnknown* pUnkSite) override;
  HRESULT GetSite(REFIID riid, void** ppvSite) override;

  // IKvFilterGraph
  HRESULT PrepareOutputs(IBaseFilter* pFilter, DWORD dwTimeoutMs) override;
  HRESULT GetBuilderCallback(IAMGraphBuilderCallback** ppCallback) override;
  HRESULT FilterOfElement(GstElement* pElement, IBaseFilter** ppFilter) override;

 private:
  struct Entry {
    CComPtr<IBaseFilter> pFilter;
    std::wstring strName;
    CComPtr<IKvElementFilter> pElement;  // null for filters of other kinds
  };
  // While one lives, an error posted in the pipeline fails the filter being
  // prepared instead of aborting the graph. One at a time per graph.
  class PrepareScope {
   public:
    explicit PrepareScope(CFilterGraph& graph);
    ~PrepareScope();
    PrepareScope(const PrepareScope&) = delete;
    PrepareScope& operator=(const PrepareScope&) = delete;

   private:
    CFilterGraph& m_graph;
    std::lock_guard<std::mutex> m_one;
  };
  struct Bridge {
    CComPtr<IPin> pOut;      // an element pin
    CComPtr<IPin> pForeign;  // the input pin of a filter of another kind
    GstRef<GstElement> sink;
  };

  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* pMessage, gpointer pSelf);
  void HandleBusMessage(GstMessage* pMessage);
  GstElement* TopElementOf(GstObject* pObject);

  std::wstring UniqueName(LPCWSTR pName);
  std::vector<Entry> Snapshot();
  HRESULT LinkElementPins(IKvPadPin* pOut, IKvPadPin* pIn);
  HRESULT ConnectForeign(IPin* pOut, IKvPadPin* pOutPad, IPin* pIn, const AM_MEDIA_TYPE* pmt);
  void Activate(GstElement* pElement);
  // Waits until the filter's outputs are known, an error is posted while
  // preparing, or the deadline.
  HRESULT WaitForOutputs(IKvElementFilter* pElement, DWORD dwTimeoutMs);
  void StartPipeline();
  void TearDownBridges(IBaseFilter* pFilter, IPin* pPin);
  void TearDown(Bridge& bridge);
  void DetachElement(IKvElementFilter* pElement);
  bool QueryPosition(bool bDuration, gint64* pValue);

  GstRef<GstElement> m_pipeline;
  std::shared_ptr<CPadHold> m_hold;
  CGraphEventQueue m_events;
  std::mutex m_filtersMutex;  // the filter list and the bridges; never held across state changes
  std::vector<Entry> m_filters;
  std::vector<Bridge> m_bridges;
  std::mutex m_siteMutex;
  CComPtr<IUnknown> m_pSite;
  std::mutex m_errorsMutex;
  HRESULT m_hrPrepareError = S_OK;
  int m_nPreparing = 0;
  std::mutex m_prepareMutex;  // one preparation at a time
};
