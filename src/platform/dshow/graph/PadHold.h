// Holds the buffers that element filters push on output pads that are not
// connected yet, the way a DirectShow filter waits until its pin is
// connected and the graph runs: a pad probe waits until the pad is linked
// and the data can reach an end of the graph built so far (a sink, or an
// element that needs data to show its outputs; so a converter is configured
// before data passes it), the graph runs or another output of the same
// element is linked (the buffer of an unlinked pad is dropped: nobody wants
// that stream), or the pad flushes or the graph stops (the buffer is refused
// as flushing). Every wait is bounded. One hold per graph; the graph also waits on it for the outputs
// of a filter to become known.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dshow/graph/GStreamerRuntime.h"

class KV_DSHOW_EXPORT CPadHold : public std::enable_shared_from_this<CPadHold> {
 public:
  enum class Mode { Building, Running, Stopped };

  void SetMode(Mode mode);
  Mode GetMode();
  // Wakes every waiter to look at its pad and the graph again.
  void Notify();
  // Waits at most until the deadline or a Notify; false once the deadline passed.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

  // Puts the probe on an output pad; the pad keeps the hold alive.
  void Watch(GstPad* pPad);
  // Whether data came to the pad while it was not linked: the element has
  // started streaming, so its outputs are there.
  static bool HasHeldData(GstPad* pPad);
  // Marks an element that needs data to show its outputs: data may flow into
  // it while the graph is built.
  static void MarkTakesData(GstElement* pElement);

 private:
  static GstPadProbeReturn OnBuffer(GstPad* pPad, GstPadProbeInfo* pInfo, gpointer pUser);
  GstPadProbeReturn Hold(GstPad* pPad, GstPadProbeInfo* pInfo);
  static bool SiblingLinked(GstPad* pPad);
  static GQuark HeldDataQuark();
  static GQuark TakesDataQuark();
  static bool PathComplete(GstPad* pPad, int nDepth);
  static bool UpstreamFlushing(GstPad* pPad, int nDepth);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  Mode m_mode = Mode::Building;
  unsigned m_nGeneration = 0;
};
