#include "platform/dshow/graph/PadHold.h"

#include <memory>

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

GstPadProbeReturn CPadHold::Hold(GstPad* pPad, GstPadProbeInfo* pInfo) {
  const auto deadline = std::chrono::steady_clock::now() + kMaxHold;
  while (!gst_pad_is_linked(pPad)) {
    const Mode mode = GetMode();
    if (GST_PAD_IS_FLUSHING(pPad) || mode == Mode::Stopped) {
      gst_mini_object_unref(GST_MINI_OBJECT_CAST(GST_PAD_PROBE_INFO_DATA(pInfo)));
      GST_PAD_PROBE_INFO_DATA(pInfo) = nullptr;
      GST_PAD_PROBE_INFO_FLOW_RETURN(pInfo) = GST_FLOW_FLUSHING;
      return GST_PAD_PROBE_HANDLED;
    }
    if (mode == Mode::Running || SiblingLinked(pPad) || !WaitUntil(deadline)) return GST_PAD_PROBE_DROP;
  }
  return GST_PAD_PROBE_OK;
}
