/*
 * A filter over one GStreamer element whose pins stand for the element's pads. SetElement takes
 * the element and listens for pad-added and no-more-pads. Those signals register new output pads
 * with the graph's pad hold and wake the graph's waiters. Pins are made per pad on request and
 * cached until FinalRelease. OutputsKnown combines pad caps, streamed data and no-more-pads to
 * tell the graph when the output pins are final. The graph pointers, the pad hold and the pin map
 * are guarded by the object's own lock.
 */
#include "platform/dshow/graph/ElementFilter.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/graph/CapsMediaType.h"
#include "platform/dshow/graph/GStreamerRuntime.h"
#include "platform/dshow/graph/InterfaceEnum.h"
#include "platform/dshow/graph/PadHold.h"
#include "platform/dshow/graph/PadPin.h"
#include "platform/system/TextConversion.h"

CElementFilter::CElementFilter() = default;
CElementFilter::~CElementFilter() = default;

void CElementFilter::FinalRelease() {
  if (!m_element) return;
  // Disconnected first, so that no pad callback reaches a filter that is being torn down.
  for (gulong id : m_signals) g_signal_handler_disconnect(m_element.get(), id);
  m_signals.clear();
  // A parent bin or pipeline drives the state of its children; only an element with no parent is
  // shut down here.
  if (!GST_OBJECT_PARENT(m_element.get())) gst_element_set_state(m_element.get(), GST_STATE_NULL);
  // The pins are dropped while the element, which owns their pads, is still held.
  m_pins.clear();
  m_element.reset();
}

HRESULT CElementFilter::SetElement(GstElement* pElement, REFCLSID clsid) {
  if (!pElement) return E_POINTER;
  // The element can be set only once.
  if (m_element) return E_UNEXPECTED;
  m_element = ShareGst(pElement);
  m_clsid = clsid;
  // Together with SetInputParseTimeout, this marks the element whichever of the two calls comes
  // first.
  if (m_dwParseTimeoutMs) CPadHold::MarkTakesData(pElement);
  m_signals.push_back(g_signal_connect(pElement, "pad-added", G_CALLBACK(&OnPadAdded), this));
  m_signals.push_back(g_signal_connect(pElement, "no-more-pads", G_CALLBACK(&OnNoMorePads), this));
  return S_OK;
}

HRESULT CElementFilter::SetElementFromFactory(const char* pszFactory, REFCLSID clsid) {
  if (FAILED(EnsureGStreamer())) return E_FAIL;
  GstElement* pElement = gst_element_factory_make(pszFactory, nullptr);
  if (!pElement) return REGDB_E_CLASSNOTREG;
  return SetElement(pElement, clsid);
}

void CElementFilter::SetInputParseTimeout(DWORD dwMs) {
  m_dwParseTimeoutMs = dwMs;
  if (m_element && dwMs) CPadHold::MarkTakesData(m_element.get());
}

CComPtr<IFilterGraph> CElementFilter::Graph() {
  std::lock_guard lock(*this);
  return CComPtr<IFilterGraph>(m_pGraph);
}

CComPtr<IKvFilterGraph> CElementFilter::KvGraph() {
  std::lock_guard lock(*this);
  return CComPtr<IKvFilterGraph>(m_pKvGraph);
}

void CElementFilter::NotifyGraph() {
  std::shared_ptr<CPadHold> hold;
  {
    std::lock_guard lock(*this);
    // The hold is copied under the lock and notified after the lock is released, so Notify never
    // runs while the filter lock is held.
    hold = m_hold;
  }
  if (hold) hold->Notify();
}

void CElementFilter::OnPadAdded(GstElement*, GstPad* pPad, gpointer pSelf) {
  auto* self = static_cast<CElementFilter*>(pSelf);
  // Only source pads are watched, but every added pad wakes the waiters.
  if (GST_PAD_DIRECTION(pPad) == GST_PAD_SRC) self->WatchOutputPad(pPad);
  self->NotifyGraph();
}

void CElementFilter::OnNoMorePads(GstElement*, gpointer pSelf) {
  auto* self = static_cast<CElementFilter*>(pSelf);
  self->m_bNoMorePads = true;
  self->NotifyGraph();
}

void CElementFilter::WatchOutputPad(GstPad* pPad) {
  static const GQuark quark = g_quark_from_static_string("kv-pad-hold");
  std::lock_guard lock(*this);
  // The pad's qdata records which hold already watches it, so a repeat call for the same hold does
  // nothing, while a new hold watches the pad again. With no hold yet, SetPadHold catches up
  // later.
  if (!m_hold || g_object_get_qdata(G_OBJECT(pPad), quark) == m_hold.get()) return;
  g_object_set_qdata(G_OBJECT(pPad), quark, m_hold.get());
  m_hold->Watch(pPad);
}

void CElementFilter::SetPadHold(std::shared_ptr<CPadHold> hold) {
  {
    std::lock_guard lock(*this);
    m_hold = std::move(hold);
  }
  if (!m_element) return;
  // Output pads added before the hold was set were never given to it, so they are watched now.
  for (const GstRef<GstPad>& pad : ShownPads())
    if (GST_PAD_DIRECTION(pad.get()) == GST_PAD_SRC) WatchOutputPad(pad.get());
}

HRESULT CElementFilter::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = m_clsid;
  return S_OK;
}

HRESULT CElementFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  GstState state = GST_STATE_NULL;
  // Waits up to the timeout for a pending change. READY, NULL or no element at all report Stopped.
  if (m_element)
    gst_element_get_state(m_element.get(), &state, nullptr, GstClockTime(dwMilliSecsTimeout) * GST_MSECOND);
  *State = state == GST_STATE_PLAYING ? State_Running : state == GST_STATE_PAUSED ? State_Paused : State_Stopped;
  return S_OK;
}

std::wstring CElementFilter::PinName(GstPad* pPad) {
  GCharRef name(gst_pad_get_name(pPad));
  return WideFromUtf8(name ? name.get() : "");
}

std::vector<GstRef<GstPad>> CElementFilter::ShownPads() {
  std::vector<GstRef<GstPad>> pads;
  if (!m_element) return pads;
  // Pads are copied with references under the element's object lock; ShowsPad, which derived
  // filters may override, runs only after that lock is released.
  GST_OBJECT_LOCK(m_element.get());
  for (GList* l = m_element->pads; l; l = l->next) pads.push_back(ShareGst(GST_PAD(l->data)));
  GST_OBJECT_UNLOCK(m_element.get());
  std::erase_if(pads, [this](const GstRef<GstPad>& pad) { return !ShowsPad(pad.get()); });
  return pads;
}

HRESULT CElementFilter::PinOfPad(GstPad* pPad, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  // Only pads of this element get pins. A pin is made on first request and kept under the pad's
  // pointer until FinalRelease, so repeat calls return the same pin.
  if (!pPad || GST_OBJECT_PARENT(pPad) != GST_OBJECT(m_element.get())) return VFW_E_NOT_FOUND;
  std::lock_guard lock(*this);
  auto it = m_pins.find(pPad);
  if (it == m_pins.end()) it = m_pins.emplace(pPad, std::make_unique<CPadPin>(*this, pPad, PinName(pPad))).first;
  *ppPin = it->second.get();
  (*ppPin)->AddRef();
  return S_OK;
}

HRESULT CElementFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::vector<CComPtr<IPin>> pins;
  for (const GstRef<GstPad>& pad : ShownPads()) {
    CComPtr<IPin> pPin;
    if (SUCCEEDED(PinOfPad(pad.get(), &pPin))) pins.push_back(pPin);
  }
  return CInterfaceEnum<IEnumPins, IPin>::Create(std::move(pins), ppEnum);
}

HRESULT CElementFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  for (const GstRef<GstPad>& pad : ShownPads()) {
    CComPtr<IPin> pPin;
    // The comparison is exact, case included.
    if (SUCCEEDED(PinOfPad(pad.get(), &pPin)) && static_cast<CPadPin*>(pPin.Get())->Name() == Id)
      return pPin.CopyTo(ppPin);
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CElementFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  std::memset(pInfo, 0, sizeof *pInfo);
  std::lock_guard lock(*this);
  // The name is cut to MAX_FILTER_NAME-1 characters, and the earlier memset leaves the terminator
  // in place.
  const size_t n = std::min<size_t>(m_strName.size(), MAX_FILTER_NAME - 1);
  std::copy_n(m_strName.c_str(), n, pInfo->achName);
  pInfo->pGraph = m_pGraph;
  // The caller receives its own reference to the graph.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CElementFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  std::lock_guard lock(*this);
  m_pGraph = pGraph;
  m_strName = pName ? pName : L"";
  m_pKvGraph = nullptr;
  CComPtr<IKvFilterGraph> pKvGraph;
  // Leaving a graph (null) clears both pointers; the reference that QueryInterface returned is
  // released at the end of the scope.
  if (pGraph && SUCCEEDED(pGraph->QueryInterface(IID_IKvFilterGraph, reinterpret_cast<void**>(&pKvGraph))))
    m_pKvGraph = pKvGraph;  // no reference kept, as for m_pGraph
  return S_OK;
}

bool CElementFilter::HasSometimesOutputs() const {
  for (const GList* l = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(m_element.get())); l;
       l = l->next) {
    auto* pTemplate = static_cast<GstPadTemplate*>(l->data);
    // A sometimes source template means more outputs can appear after the current ones.
    if (GST_PAD_TEMPLATE_DIRECTION(pTemplate) == GST_PAD_SRC && GST_PAD_TEMPLATE_PRESENCE(pTemplate) == GST_PAD_SOMETIMES)
      return true;
  }
  return false;
}

HRESULT CElementFilter::OutputsKnown() {
  if (!m_element) return S_FALSE;
  size_t nOutputs = 0;
  bool bStreaming = false;
  for (const GstRef<GstPad>& pad : ShownPads()) {
    if (GST_PAD_DIRECTION(pad.get()) != GST_PAD_SRC) continue;
    ++nOutputs;
    // One output whose caps are not yet agreed is enough to answer S_FALSE.
    if (!CurrentCaps(pad.get())) return S_FALSE;
    bStreaming = bStreaming || CPadHold::HasHeldData(pad.get());
  }
  // Demuxers that never say no-more-pads (flvdemux with video alone) have
  // shown every output once they stream data.
  const bool bComplete = m_bNoMorePads || bStreaming || !(m_bAwaitNoMorePads || HasSometimesOutputs());
  // No outputs at all also give S_FALSE. A decoder with one always source pad whose caps are set
  // is complete at once and gives S_OK.
  return nOutputs && bComplete ? S_OK : S_FALSE;
}
