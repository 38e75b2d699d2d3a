/*
 * Runs a DirectShow-style graph manager on one GStreamer pipeline. Element filters place their
 * elements directly in the pipeline, while outputs linked to pins of other filters go through
 * bridge sinks recorded in m_bridges. Bus messages are handled synchronously on the posting thread
 * and become graph events or, while a PrepareScope is open, the failure of the connection being
 * prepared. Connecting pins may start the pipeline in PAUSED so that splitters can parse, and
 * CPadHold wakes waiters. Filter and bridge lists are copied or edited under m_filtersMutex, and
 * GStreamer state changes happen outside it.
 */
#include "platform/dshow/graph/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/graph/BridgeNegotiation.h"
#include "platform/dshow/graph/BridgeSink.h"
#include "platform/dshow/graph/DecodeBinFilter.h"
#include "platform/dshow/graph/GStreamerRuntime.h"
#include "platform/dshow/graph/GstErrorHResult.h"
#include "platform/dshow/graph/InterfaceEnum.h"

namespace {

constexpr HRESULT VFW_S_STATE_INTERMEDIATE = static_cast<HRESULT>(0x00040237u);

// Stop waits this long for the pipeline to reach NULL; Run this long for it to start.
constexpr GstClockTime kStopWait = 10 * GST_SECOND;
constexpr GstClockTime kRunWait = 100 * GST_MSECOND;

template <class I>
CComPtr<I> Query(IUnknown* p, REFIID riid) {
  CComPtr<I> q;
  // A null source or a failed QueryInterface both yield an empty pointer, so callers test only the
  // result.
  if (p) p->QueryInterface(riid, reinterpret_cast<void**>(&q));
  return q;
}

HRESULT HResultFromLink(GstPadLinkReturn ret) {
  switch (ret) {
    case GST_PAD_LINK_OK:
      return S_OK;
    case GST_PAD_LINK_WAS_LINKED:
      return VFW_E_ALREADY_CONNECTED;
    case GST_PAD_LINK_NOFORMAT:
      return VFW_E_NO_ACCEPTABLE_TYPES;
    default:
      return VFW_E_CANNOT_CONNECT;
  }
}

GstElement* ParentOf(GstPad* pPad) { return GST_ELEMENT(GST_OBJECT_PARENT(pPad)); }

}  // namespace

HRESULT CFilterGraph::FinalConstruct() {
  // The pipeline is created only after the GStreamer runtime is available, and bus messages are
  // routed to this object from then on.
  if (FAILED(EnsureGStreamer())) return E_FAIL;
  m_pipeline = ShareGst(gst_pipeline_new(nullptr));
  if (!m_pipeline) return E_OUTOFMEMORY;
  m_hold = std::make_shared<CPadHold>();
  GstRef<GstBus> bus = AdoptGst(gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get())));
  gst_bus_set_sync_handler(bus.get(), &OnBusMessage, this, nullptr);
  return S_OK;
}

void CFilterGraph::FinalRelease() {
  if (!m_pipeline) return;
  Stop();
  // Filters are removed one at a time from the back of a copy, because RemoveFilter edits
  // m_filters and takes the lock itself.
  for (auto entries = Snapshot(); !entries.empty(); entries.pop_back()) RemoveFilter(entries.back().pFilter);
  GstRef<GstBus> bus = AdoptGst(gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get())));
  // The sync handler is cleared before the pipeline is dropped, so no message arrives at a
  // released object.
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  m_pipeline.reset();
}

// ---------------------------------------------------------------- bus

GstBusSyncReply CFilterGraph::OnBusMessage(GstBus*, GstMessage* pMessage, gpointer pSelf) {
  static_cast<CFilterGraph*>(pSelf)->HandleBusMessage(pMessage);
  // Dropping the message keeps it off the bus queue, because all handling happens here on the
  // posting thread.
  return GST_BUS_DROP;
}

GstElement* CFilterGraph::TopElementOf(GstObject* pObject) {
  // Walks up until the parent is the pipeline, so an object nested inside a bin maps to the bin
  // that was added as a filter; an object with no parent is returned as itself if it is an
  // element.
  while (pObject && GST_OBJECT_PARENT(pObject) && GST_OBJECT_PARENT(pObject) != GST_OBJECT(m_pipeline.get()))
    pObject = GST_OBJECT_PARENT(pObject);
  return pObject && GST_IS_ELEMENT(pObject) ? GST_ELEMENT(pObject) : nullptr;
}

void CFilterGraph::HandleBusMessage(GstMessage* pMessage) {
  const GstMessageType type = GST_MESSAGE_TYPE(pMessage);
  if (type == GST_MESSAGE_EOS) {
    m_events.Push(EC_COMPLETE, S_OK, 0, nullptr);
    return;
  }
  if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING) return;
  GError* pRaw = nullptr;
  if (type == GST_MESSAGE_ERROR)
    gst_message_parse_error(pMessage, &pRaw, nullptr);
  else
    gst_message_parse_warning(pMessage, &pRaw, nullptr);
  GErrorRef error(pRaw);
  // Errors and warnings alike are converted to an HRESULT, and the event names the top-level
  // element that posted it.
  const HRESULT hr = HResultFromGError(error.get());
  const GstElement* pSource = TopElementOf(GST_MESSAGE_SRC(pMessage));
  if (type == GST_MESSAGE_WARNING) {
    m_events.Push(EC_STREAM_ERROR_STILLPLAYING, hr, 0, pSource);
    return;
  }
  {
    std::lock_guard lock(m_errorsMutex);
    if (m_nPreparing > 0) {
      // The connection being made fails instead.
      if (SUCCEEDED(m_hrPrepareError)) m_hrPrepareError = hr;
      m_hold->Notify();
      return;
    }
  }
  m_events.Push(EC_ERRORABORT, hr, 0, pSource);
}

// ---------------------------------------------------------------- filters

std::vector<CFilterGraph::Entry> CFilterGraph::Snapshot() {
  std::lock_guard lock(m_filtersMutex);
  return m_filters;
}

// Reads m_filters without locking, so it must be called with m_filtersMutex held, as AddFilter
// does. If "Decoder" is taken it tries "Decoder 0001", then "Decoder 0002", and so on.
std::wstring CFilterGraph::UniqueName(LPCWSTR pName) {
  const std::wstring strBase = pName && *pName ? pName : L"Filter";
  auto taken = [this](const std::wstring& s) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.strName == s; });
  };
  std::wstring strName = strBase;
  for (int i = 1; taken(strName); ++i) {
    wchar_t szSuffix[16];
    swprintf(szSuffix, 16, L" %04d", i);
    strName = strBase + szSuffix;
  }
  return strName;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  Entry entry{pFilter, {}, Query<IKvElementFilter>(pFilter, IID_IKvElementFilter)};
  {
    std::lock_guard lock(m_filtersMutex);
    // The same filter object cannot be added twice.
    if (std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.pFilter == pFilter; }))
      return VFW_E_WRONG_STATE;
    entry.strName = UniqueName(pName);
  }
  if (entry.pElement) {
    GstElement* pElement = entry.pElement->Element();
    // The element joins the pipeline before the filter joins the graph, so the filter can already
    // find its element there.
    if (!pElement || !gst_bin_add(GST_BIN(m_pipeline.get()), pElement)) return E_FAIL;
    entry.pElement->SetPadHold(m_hold);
  }
  HRESULT hr = pFilter->JoinFilterGraph(this, entry.strName.c_str());
  if (FAILED(hr)) {
    // A filter that refuses to join leaves no element behind in the pipeline.
    if (entry.pElement) DetachElement(entry.pElement);
    return hr;
  }
  std::lock_guard lock(m_filtersMutex);
  m_filters.push_back(std::move(entry));
  return S_OK;
}

// The element stops first: its pads flush, so a buffer held downstream of a
// thread it drives gives way (CPadHold sees the flushing input); then it is
// unlinked and leaves the pipeline.
void CFilterGraph::DetachElement(IKvElementFilter* pElementFilter) {
  GstElement* pElement = pElementFilter->Element();
  // Unlinking runs against an element already in NULL, and each pad is unlinked from the source
  // side of the link.
  gst_element_set_state(pElement, GST_STATE_NULL);
  GstIterator* it = gst_element_iterate_pads(pElement);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* pPad = GST_PAD(g_value_get_object(&item));
    if (GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(pPad))) {
      if (GST_PAD_DIRECTION(pPad) == GST_PAD_SRC)
        gst_pad_unlink(pPad, peer.get());
      else
        gst_pad_unlink(peer.get(), pPad);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  gst_bin_remove(GST_BIN(m_pipeline.get()), pElement);
  pElementFilter->SetPadHold(nullptr);
  // Queued events that name this element are dropped, and waiters are woken because outputs may
  // have vanished.
  m_events.Purge(pElement);
  m_hold->Notify();
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  Entry entry;
  {
    std::lock_guard lock(m_filtersMutex);
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.pFilter == pFilter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    entry = *it;
    m_filters.erase(it);
  }
  // Bridges go first, then the element, and the filter leaves the graph last, after the graph
  // holds nothing of it.
  TearDownBridges(pFilter, nullptr);
  if (entry.pElement) DetachElement(entry.pElement);
  pFilter->JoinFilterGraph(nullptr, nullptr);
  return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  std::vector<CComPtr<IBaseFilter>> filters;
  for (const Entry& e : Snapshot()) filters.push_back(e.pFilter);
  return CInterfaceEnum<IEnumFilters, IBaseFilter>::Create(std::move(filters), ppEnum);
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  for (const Entry& e : Snapshot())
    if (e.strName == pName) return e.pFilter.CopyTo(ppFilter);
  return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::FilterOfElement(GstElement* pElement, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  // Any nested element is mapped to its top-level element before it is matched against the
  // filters' elements.
  GstElement* pTop = pElement ? TopElementOf(GST_OBJECT(pElement)) : nullptr;
  for (const Entry& e : Snapshot())
    if (e.pElement && e.pElement->Element() == pTop) return e.pFilter.CopyTo(ppFilter);
  return VFW_E_NOT_FOUND;
}

// ---------------------------------------------------------------- connections

// Downstream elements run before data can reach them: a buffer that waited
// for its pad to be linked must not find the new peer still flushing.
void CFilterGraph::Activate(GstElement* pElement) {
  // Does nothing while the pipeline's target is below PAUSED, because nothing is running yet.
  if (GST_STATE_TARGET(m_pipeline.get()) >= GST_STATE_PAUSED) gst_element_sync_state_with_parent(pElement);
}

void CFilterGraph::StartPipeline() {
  if (GST_STATE_TARGET(m_pipeline.get()) >= GST_STATE_PAUSED) return;
  // The hold is set to Building before PAUSED, so outputs that appear while parsing keep their
  // buffers until they are connected.
  m_hold->SetMode(CPadHold::Mode::Building);
  gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
}

HRESULT CFilterGraph::LinkElementPins(IKvPadPin* pOut, IKvPadPin* pIn) {
  GstPad* pSrc = pOut->Pad();
  GstPad* pSink = pIn->Pad();
  if (GST_PAD_DIRECTION(pSrc) != GST_PAD_SRC || GST_PAD_DIRECTION(pSink) != GST_PAD_SINK) return E_INVALIDARG;
  GstElement* pDownstream = ParentOf(pSink);
  GstElement* pUpstream = ParentOf(pSrc);
  CComPtr<IBaseFilter> pFilter;
  // The result is not checked: a pad outside a known element filter leaves pElement null, which
  // gives no parse timeout.
  FilterOfElement(pDownstream, &pFilter);
  CComPtr<IKvElementFilter> pElement = Query<IKvElementFilter>(pFilter, IID_IKvElementFilter);
  // A nonzero parse timeout marks a downstream element that must parse its input before its
  // outputs exist.
  const DWORD dwParseMs = pElement ? pElement->InputParseTimeoutMs() : 0;
  // Opened before anything starts: the elements may fail as they start, or
  // from their streaming threads before the outputs are waited for.
  std::optional<PrepareScope> preparing;
  if (dwParseMs) preparing.emplace(*this);
  // The downstream element is activated before the link and the upstream element after it, so data
  // never reaches a peer that has not started.
  Activate(pDownstream);
  HRESULT hr = HResultFromLink(gst_pad_link(pSrc, pSink));
  if (FAILED(hr)) return hr;
  Activate(pUpstream);
  StartPipeline();
  // Wakes threads waiting on the hold, since a new link may release a held buffer.
  m_hold->Notify();
  if (dwParseMs == 0) return S_OK;
  hr = WaitForOutputs(pElement, dwParseMs);
  if (SUCCEEDED(hr)) return S_OK;
  // The splitter did not recognise the content: it stops, and the upstream
  // element starts afresh with the next one. Errors posted while they stop
  // belong to this failed connection.
  gst_pad_unlink(pSrc, pSink);
  // Both elements drop back to READY so that a retry with another downstream element starts the
  // upstream one afresh.
  gst_element_set_state(pDownstream, GST_STATE_READY);
  gst_element_set_state(pUpstream, GST_STATE_READY);
  return hr;
}

// m_one keeps m_prepareMutex locked for the scope's lifetime, so preparations are serialised. The
// previous error is reset before any bus error can be recorded against this one.
CFilterGraph::PrepareScope::PrepareScope(CFilterGraph& graph) : m_graph(graph), m_one(graph.m_prepareMutex) {
  std::lock_guard lock(m_graph.m_errorsMutex);
  m_graph.m_hrPrepareError = S_OK;
  ++m_graph.m_nPreparing;
}

CFilterGraph::PrepareScope::~PrepareScope() {
  std::lock_guard lock(m_graph.m_errorsMutex);
  --m_graph.m_nPreparing;
}

HRESULT CFilterGraph::PrepareOutputs(IBaseFilter* pFilter, DWORD dwTimeoutMs) {
  CComPtr<IKvElementFilter> pElement = Query<IKvElementFilter>(pFilter, IID_IKvElementFilter);
  if (!pElement || !pElement->Element()) return E_INVALIDARG;
  // The scope opens before the element starts, so errors it posts while starting fail this call.
  PrepareScope preparing(*this);
  Activate(pElement->Element());
  StartPipeline();
  return WaitForOutputs(pElement, dwTimeoutMs);
}

HRESULT CFilterGraph::WaitForOutputs(IKvElementFilter* pElement, DWORD dwTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
  for (;;) {
    {
      std::lock_guard lock(m_errorsMutex);
      // An error recorded by the bus handler wins over outputs that appeared at the same time.
      if (FAILED(m_hrPrepareError)) return m_hrPrepareError;
    }
    // Only S_OK counts as known, so any other success code keeps waiting.
    if (pElement->OutputsKnown() == S_OK) return S_OK;
    // Each Notify on the hold wakes the loop to check again, and it returns VFW_E_TIMEOUT once
    // WaitUntil returns false.
    if (!m_hold->WaitUntil(deadline)) return VFW_E_TIMEOUT;
  }
}

HRESULT CFilterGraph::ConnectForeign(IPin* pOut, IKvPadPin* pOutPad, IPin* pIn, const AM_MEDIA_TYPE* pmt) {
  GstPad* pSrc = pOutPad->Pad();
  CComPtr<IPin> pConnected;
  // Both sides must be free: the element's source pad and the foreign input pin.
  if (gst_pad_is_linked(pSrc) || (SUCCEEDED(pIn->ConnectedTo(&pConnected)) && pConnected))
    return VFW_E_ALREADY_CONNECTED;
  AM_MEDIA_TYPE mt;
  HRESULT hr = NegotiateForeignConnection(pOut, pSrc, pIn, pmt, &mt);
  if (FAILED(hr)) return hr;
  // The bridge sink delivers to the foreign input pin using the negotiated media type.
  Bridge bridge{pOut, pIn, ShareGst(CreateBridgeSink(pIn, mt))};
  GstPad* pSinkPad = bridge.sink ? gst_element_get_static_pad(bridge.sink.get(), "sink") : nullptr;
  if (!pSinkPad || !gst_bin_add(GST_BIN(m_pipeline.get()), bridge.sink.get())) hr = VFW_E_CANNOT_CONNECT;
  if (SUCCEEDED(hr)) Activate(bridge.sink.get());
  if (SUCCEEDED(hr)) hr = HResultFromLink(gst_pad_link(pSrc, pSinkPad));
  if (pSinkPad) gst_object_unref(pSinkPad);
  // The output pin learns its foreign peer only after the link succeeds, and the negotiated type
  // is freed on every path past negotiation.
  if (SUCCEEDED(hr)) pOutPad->SetForeignPeer(pIn, &mt);
  FreeMediaType(mt);
  {
    std::lock_guard lock(m_filtersMutex);
    // The bridge is recorded even on failure, so TearDownBridges undoes whatever part of the setup
    // completed.
    m_bridges.push_back(std::move(bridge));
  }
  if (FAILED(hr)) {
    TearDownBridges(nullptr, pOut);
    return hr;
  }
  m_hold->Notify();
  return S_OK;
}

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CComPtr<IKvPadPin> pOut = Query<IKvPadPin>(ppinOut, IID_IKvPadPin);
  CComPtr<IKvPadPin> pIn = Query<IKvPadPin>(ppinIn, IID_IKvPadPin);
  // Only element outputs can be connected, and an element input means a plain pad link, while any
  // other input is reached through a bridge.
  if (!pOut) return E_NOTIMPL;  // outputs of other kinds of filter are not bridged
  if (pIn) return LinkElementPins(pOut, pIn);
  return ConnectForeign(ppinOut, pOut, ppinIn, pmt);
}

void CFilterGraph::TearDown(Bridge& bridge) {
  if (GstPad* pSinkPad = gst_element_get_static_pad(bridge.sink.get(), "sink")) {
    if (GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(pSinkPad))) gst_pad_unlink(peer.get(), pSinkPad);
    gst_object_unref(pSinkPad);
  }
  gst_element_set_state(bridge.sink.get(), GST_STATE_NULL);
  if (GST_OBJECT_PARENT(bridge.sink.get())) gst_bin_remove(GST_BIN(m_pipeline.get()), bridge.sink.get());
  if (CComPtr<IKvPadPin> pOut = Query<IKvPadPin>(bridge.pOut, IID_IKvPadPin)) pOut->SetForeignPeer(nullptr, nullptr);
  bridge.pForeign->Disconnect();
}

// Removes the bridges that touch the filter (any pin) or the pin.
void CFilterGraph::TearDownBridges(IBaseFilter* pFilter, IPin* pPin) {
  auto touches = [&](const Bridge& b) {
    // A bridge matches if either of its pins is the given pin or belongs to the given filter.
    // QueryPinInfo adds a reference to the filter, which is released here.
    for (IPin* p : {b.pOut.Get(), b.pForeign.Get()}) {
      if (p == pPin) return true;
      PIN_INFO info{};
      if (pFilter && SUCCEEDED(p->QueryPinInfo(&info)) && info.pFilter) {
        const bool bOwn = info.pFilter == pFilter;
        info.pFilter->Release();
        if (bOwn) return true;
      }
    }
    return false;
  };
  std::vector<Bridge> doomed;
  {
    std::lock_guard lock(m_filtersMutex);
    for (auto it = m_bridges.begin(); it != m_bridges.end();) {
      if (touches(*it)) {
        doomed.push_back(std::move(*it));
        it = m_bridges.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Bridges are removed from the list under the lock but torn down after it is released, because
  // teardown changes element states.
  for (Bridge& bridge : doomed) TearDown(bridge);
}

HRESULT CFilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  TearDownBridges(nullptr, ppin);
  CComPtr<IKvPadPin> pPad = Query<IKvPadPin>(ppin, IID_IKvPadPin);
  // Bridge pins were already disconnected by TearDown, so only element pins need their own
  // Disconnect.
  return pPad ? ppin->Disconnect() : S_OK;
}

HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  if (SUCCEEDED(ConnectDirect(ppinOut, ppinIn, nullptr))) return S_OK;
  CComPtr<IBaseFilter> pDecoder;
  // When a direct connection fails, a decode bin named "Decoder" is inserted and the first decoder
  // output that connects to ppinIn wins.
  HRESULT hr = CDecodeBinFilter::Create(nullptr, nullptr, &pDecoder);
  if (SUCCEEDED(hr)) hr = AddFilter(pDecoder, L"Decoder");
  CComPtr<IPin> pDecoderIn;
  if (SUCCEEDED(hr)) hr = pDecoder->FindPin(L"sink", &pDecoderIn);
  if (SUCCEEDED(hr)) hr = ConnectDirect(ppinOut, pDecoderIn, nullptr);
  CComPtr<IEnumPins> pPins;
  if (SUCCEEDED(hr)) hr = pDecoder->EnumPins(&pPins);
  for (CComPtr<IPin> pPin; SUCCEEDED(hr) && pPins->Next(1, &pPin, nullptr) == S_OK; pPin.Release()) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(ConnectDirect(pPin, ppinIn, nullptr)))
      return S_OK;
  }
  // On any failure the decoder is removed again, together with its links and bridges.
  if (pDecoder) RemoveFilter(pDecoder);
  return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
}

// ---------------------------------------------------------------- control

HRESULT CFilterGraph::Run() {
  // The hold leaves Building before PLAYING. The wait of up to 100 ms is not checked, so Run
  // succeeds even while the change is still asynchronous.
  m_hold->SetMode(CPadHold::Mode::Running);
  if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
  gst_element_get_state(m_pipeline.get(), nullptr, nullptr, kRunWait);
  return S_OK;
}

HRESULT CFilterGraph::Pause() {
  if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
  return S_OK;
}

HRESULT CFilterGraph::Stop() {
  // Stopped mode covers the change to NULL, and Building mode is restored afterwards so that a
  // rebuilt graph holds buffers again. Only an immediate failure to change state is reported.
  m_hold->SetMode(CPadHold::Mode::Stopped);
  const GstStateChangeReturn ret = gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
  gst_element_get_state(m_pipeline.get(), nullptr, nullptr, kStopWait);
  m_hold->SetMode(CPadHold::Mode::Building);
  return ret == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  GstState state = GST_STATE_NULL;
  // A negative timeout waits without limit, and 50 ms becomes 50,000,000 ns. READY and NULL are
  // both reported as stopped.
  const GstClockTime wait = msTimeout < 0 ? GST_CLOCK_TIME_NONE : GstClockTime(msTimeout) * GST_MSECOND;
  const GstStateChangeReturn ret = gst_element_get_state(m_pipeline.get(), &state, nullptr, wait);
  *pfs = state == GST_STATE_PLAYING ? State_Running : state == GST_STATE_PAUSED ? State_Paused : State_Stopped;
  // An asynchronous change still in progress yields the intermediate-state success code.
  return ret == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// ---------------------------------------------------------------- seeking

bool CFilterGraph::QueryPosition(bool bDuration, gint64* pValue) {
  return bDuration ? gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, pValue)
                   : gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, pValue);
}

HRESULT CFilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = 0;
  GstQuery* pQuery = gst_query_new_seeking(GST_FORMAT_TIME);
  gboolean bSeekable = FALSE;
  if (gst_element_query(m_pipeline.get(), pQuery)) gst_query_parse_seeking(pQuery, nullptr, &bSeekable, nullptr, nullptr);
  gst_query_unref(pQuery);
  if (bSeekable) caps |= AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
  gint64 value = 0;
  if (QueryPosition(false, &value)) caps |= AM_SEEKING_CanGetCurrentPos;
  // Duration is advertised only when the query succeeds with a non-negative value.
  if (QueryPosition(true, &value) && value >= 0) caps |= AM_SEEKING_CanGetDuration;
  *pCapabilities = caps;
  return S_OK;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD have = 0;
  GetCapabilities(&have);
  const DWORD asked = *pCapabilities;
  *pCapabilities = asked & have;
  if (*pCapabilities == asked) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

HRESULT CFilterGraph::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  // Media time is the only accepted format.
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CFilterGraph::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  gint64 value = 0;
  if (!QueryPosition(true, &value) || value < 0) return E_FAIL;
  *pDuration = value / 100;
  return S_OK;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  gint64 value = 0;
  if (!QueryPosition(false, &value) || value < 0) return E_FAIL;
  *pCurrent = value / 100;
  return S_OK;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  constexpr DWORD kPositioning = AM_SEEKING_AbsolutePositioning | AM_SEEKING_RelativePositioning;
  auto seekType = [](DWORD flags) { return (flags & kPositioning) ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE; };
  auto target = [this](LONGLONG* p, DWORD flags) -> gint64 {
    if (!p || !(flags & kPositioning)) return 0;
    LONGLONG base = 0;
    // Only the relative bit on its own means relative, so both bits together are treated as
    // absolute.
    if ((flags & kPositioning) == AM_SEEKING_RelativePositioning) GetCurrentPosition(&base);
    // A relative +10,000,000 from a current position of 50,000,000 gives 60,000,000 × 100 =
    // 6,000,000,000 ns. Negative results clamp to 0.
    return std::max<gint64>(0, (base + *p) * 100);
  };
  if ((dwCurrentFlags & kPositioning) && !pCurrent) return E_POINTER;
  if ((dwStopFlags & kPositioning) && !pStop) return E_POINTER;
  // Every seek flushes, and a keyframe request snaps to the key unit before the target. An end
  // with no positioning bit uses GST_SEEK_TYPE_NONE and is left unchanged.
  int flags = GST_SEEK_FLAG_FLUSH;
  if (dwCurrentFlags & AM_SEEKING_SeekToKeyFrame) flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE;
  const gboolean bDone =
      gst_element_seek(m_pipeline.get(), 1.0, GST_FORMAT_TIME, GstSeekFlags(flags), seekType(dwCurrentFlags),
                       target(pCurrent, dwCurrentFlags), seekType(dwStopFlags), target(pStop, dwStopFlags));
  return bDone ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------- events and site

HRESULT CFilterGraph::GetEventHandle(OAEVENT* hEvent) {
  if (!hEvent) return E_POINTER;
  *hEvent = reinterpret_cast<OAEVENT>(m_events.Handle());
  // The queue's handle is returned even when missing, with E_OUTOFMEMORY when there is none.
  return m_events.Handle() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  return m_events.Pop(lEventCode, lParam1, lParam2, msTimeout);
}

HRESULT CFilterGraph::SetSite(IUnknown* pUnkSite) {
  std::lock_guard lock(m_siteMutex);
  // The site is read under the same mutex, so GetSite never sees a half-replaced pointer.
  m_pSite = pUnkSite;
  return S_OK;
}

HRESULT CFilterGraph::GetSite(REFIID riid, void** ppvSite) {
  if (!ppvSite) return E_POINTER;
  *ppvSite = nullptr;
  std::lock_guard lock(m_siteMutex);
  // Without a site there is no builder callback either, and GetBuilderCallback returns this
  // E_FAIL.
  if (!m_pSite) return E_FAIL;
  return m_pSite->QueryInterface(riid, ppvSite);
}

HRESULT CFilterGraph::GetBuilderCallback(IAMGraphBuilderCallback** ppCallback) {
  return GetSite(IID_IAMGraphBuilderCallback, reinterpret_cast<void**>(ppCallback));
}
