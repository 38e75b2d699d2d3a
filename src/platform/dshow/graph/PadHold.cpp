#include "platform/dshow/graph/PadHold.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/dshow/graph/GstRef.h"

namespace {

// A pad that was never linked gives up its buffer after this long.
constexpr auto kMaxHold = std::chrono::seconds(20);
// Flushing is seen by polling the pad this often.
constexpr auto kPollStep = std::chrono::milliseconds(20);

struct HoldRef {
  std::shared_ptr<CPadHold> hold;
};

}  // namespace

void CPadHold::SetMode(Mode mode) {
  {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    ++m_nGeneration;
  }
  m_changed.notify_all();
}

CPadHold::Mode CPadHold::GetMode() {
  std::lock_guard lock(m_mutex);
  return m_mode;
}

void CPadHold::Notify() {
  {
    std::lock_guard lock(m_mutex);
    ++m_nGeneration;
  }
  m_changed.notify_all();
}

bool CPadHold::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_mutex);
  const unsigned nSeen = m_nGeneration;
  const auto until = std::min(deadline, std::chrono::steady_clock::now() + kPollStep);
  m_changed.wait_until(lock, until, [&] { return m_nGeneration != nSeen; });
  return std::chrono::steady_clock::now() < deadline;
}

void CPadHold::Watch(GstPad* pPad) {
  auto* pRef = new HoldRef{shared_from_this()};
  gst_pad_add_probe(pPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), &OnBuffer,
                    pRef, [](gpointer p) { delete static_cast<HoldRef*>(p); });
}

GstPadProbeReturn CPadHold::OnBuffer(GstPad* pPad, GstPadProbeInfo* pInfo, gpointer pUser) {
  return static_cast<HoldRef*>(pUser)->hold->Hold(pPad, pInfo);
}

bool CPadHold::SiblingLinked(GstPad* pPad) {
  GstElement* pParent = gst_pad_get_parent_element(pPad);
  if (!pParent) return false;
  bool bLinked = false;
  GST_OBJECT_LOCK(pParent);
  for (GList* l = pParent->srcpads; l && !bLinked; l = l->next)
    bLinked = l->data != pPad && gst_pad_is_linked(GST_PAD(l->data));
  GST_OBJECT_UNLOCK(pParent);
  gst_object_unref(pParent);
  return bLinked;
}

bool CPadHold::HasHeldData(GstPad* pPad) { return g_object_get_qdata(G_OBJECT(pPad), HeldDataQuark()) != nullptr; }

GQuark CPadHold::HeldDataQuark() {
  static const GQuark quark = g_quark_from_static_string("kv-pad-held-data");
  return quark;
}

void CPadHold::MarkTakesData(GstElement* pElement) {
  g_object_set_qdata(G_OBJECT(pElement), TakesDataQuark(), GINT_TO_POINTER(1));
}

GQuark CPadHold::TakesDataQuark() {
  static const GQuark quark = g_quark_from_static_string("kv-element-takes-data");
  return quark;
}

// Whether data pushed on the linked pad reaches an end of the graph: a sink,
// or an element that needs data to show its outputs (a splitter, decodebin).
bool CPadHold::PathComplete(GstPad* pPad, int nDepth) {
  GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(pPad));
  GstRef<GstElement> element = peer ? AdoptGst(gst_pad_get_parent_element(peer.get())) : nullptr;
  if (!element || nDepth > 16) return false;
  if (g_object_get_qdata(G_OBJECT(element.get()), TakesDataQuark())) return true;
  std::vector<GstRef<GstPad>> outputs;
  GST_OBJECT_LOCK(element.get());
  for (GList* l = element->srcpads; l; l = l->next) outputs.push_back(ShareGst(GST_PAD(l->data)));
  GST_OBJECT_UNLOCK(element.get());
  if (outputs.empty()) return true;
  return std::any_of(outputs.begin(), outputs.end(),
                     [&](const GstRef<GstPad>& out) { return PathComplete(out.get(), nDepth + 1); });
}

// Whether the thread that pushes on the pad is being stopped: an input pad of
// the pad's element, or of any element upstream of it, flushes.
bool CPadHold::UpstreamFlushing(GstPad* pPad, int nDepth) {
  GstRef<GstElement> element = AdoptGst(gst_pad_get_parent_element(pPad));
  if (!element || nDepth > 16) return false;
  std::vector<GstRef<GstPad>> inputs;
  GST_OBJECT_LOCK(element.get());
  for (GList* l = element->sinkpads; l; l = l->next) inputs.push_back(ShareGst(GST_PAD(l->data)));
  GST_OBJECT_UNLOCK(element.get());
  for (const GstRef<GstPad>& input : inputs) {
    if (GST_PAD_IS_FLUSHING(input.get())) return true;
    GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(input.get()));
    if (peer && (GST_PAD_IS_FLUSHING(peer.get()) || UpstreamFlushing(peer.get(), nDepth + 1))) return true;
  }
  return false;
}

GstPadProbeReturn CPadHold::Hold(GstPad* pPad, GstPadProbeInfo* pInfo) {
  if (!gst_pad_is_linked(pPad) && !HasHeldData(pPad)) {
    g_object_set_qdata(G_OBJECT(pPad), HeldDataQuark(), GINT_TO_POINTER(1));
    Notify();
  }
  const auto deadline = std::chrono::steady_clock::now() + kMaxHold;
  for (;;) {
    const Mode mode = GetMode();
    const bool bLinked = gst_pad_is_linked(pPad);
    // While the graph runs, data on a linked pad simply flows (a flush is
    // then the peer's to answer): the common case costs no walk of the graph.
    if (bLinked && mode == Mode::Running) return GST_PAD_PROBE_OK;
    if (GST_PAD_IS_FLUSHING(pPad) || mode == Mode::Stopped || UpstreamFlushing(pPad, 0)) {
      gst_mini_object_unref(GST_MINI_OBJECT_CAST(GST_PAD_PROBE_INFO_DATA(pInfo)));
      GST_PAD_PROBE_INFO_DATA(pInfo) = nullptr;
      GST_PAD_PROBE_INFO_FLOW_RETURN(pInfo) = GST_FLOW_FLUSHING;
      return GST_PAD_PROBE_HANDLED;
    }
    if (bLinked && (mode == Mode::Running || PathComplete(pPad, 0))) return GST_PAD_PROBE_OK;
    if (!bLinked && (mode == Mode::Running || SiblingLinked(pPad))) return GST_PAD_PROBE_DROP;
    if (!WaitUntil(deadline)) return bLinked ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
  }
}
