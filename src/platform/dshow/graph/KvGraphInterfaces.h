// The interfaces between the graph manager and the filters that stand on
// GStreamer elements, inside this module and in the product family's filter
// module. The component never sees them: they carry GStreamer types.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "platform/dshow/DShow.h"
#include "platform/dshow/graph/GStreamerRuntime.h"

class CPadHold;

inline constexpr IID IID_IKvElementFilter{0x5B0E1A31, 0x7C4D, 0x4E2B, {0x9A, 0x51, 0x3D, 0x6F, 0x20, 0x8C, 0x11, 0xA4}};
inline constexpr IID IID_IKvPadPin{0x5B0E1A32, 0x7C4D, 0x4E2B, {0x9A, 0x51, 0x3D, 0x6F, 0x20, 0x8C, 0x11, 0xA4}};
inline constexpr IID IID_IKvFilterGraph{0x5B0E1A33, 0x7C4D, 0x4E2B, {0x9A, 0x51, 0x3D, 0x6F, 0x20, 0x8C, 0x11, 0xA4}};

// A filter that is one element (or bin) of the graph's pipeline.
struct IKvElementFilter : IUnknown {
  static constexpr const IID& kIID = IID_IKvElementFilter;
  // Borrowed; lives as long as the filter.
  virtual GstElement* Element() = 0;
  // The pin of one of the element's pads; VFW_E_NOT_FOUND for a pad of
  // another element.
  virtual HRESULT PinOfPad(GstPad* pPad, IPin** ppPin) = 0;
  // How long a connection to the input may let data flow until the outputs
  // are known; 0 for filters that need no data to show their outputs.
  virtual DWORD InputParseTimeoutMs() = 0;
  // S_OK once every output pin is known and typed; S_FALSE while not.
  virtual HRESULT OutputsKnown() = 0;
  // The graph's buffer hold, given when the filter is added (null when it is
  // removed); the filter puts it on every output pad.
  virtual void SetPadHold(std::shared_ptr<CPadHold> hold) = 0;

 protected:
  ~IKvElementFilter() = default;
};

// A pin of an element filter.
struct IKvPadPin : IUnknown {
  static constexpr const IID& kIID = IID_IKvPadPin;
  // Borrowed.
  virtual GstPad* Pad() = 0;
  // The pin of a filter of another kind that this output pin is connected
  // to through the graph's bridge (null: none); the pin keeps a reference.
  virtual void SetForeignPeer(IPin* pPeer, const AM_MEDIA_TYPE* pmt) = 0;

 protected:
  ~IKvPadPin() = default;
};

// The graph manager as element filters see it.
struct IKvFilterGraph : IUnknown {
  static constexpr const IID& kIID = IID_IKvFilterGraph;
  // Starts the filter's element (and the graph, when stopped) and lets data
  // flow through the graph as built so far until the filter's outputs are
  // known (S_OK), an element fails (its HRESULT; also one that fails as it
  // starts) or the time runs out (VFW_E_TIMEOUT).
  virtual HRESULT PrepareOutputs(IBaseFilter* pFilter, DWORD dwTimeoutMs) = 0;
  // The graph builder callback set as the graph's site; E_NOINTERFACE when none.
  virtual HRESULT GetBuilderCallback(IAMGraphBuilderCallback** ppCallback) = 0;
  // The filter of the graph that holds the element (or a pad's element);
  // VFW_E_NOT_FOUND when none.
  virtual HRESULT FilterOfElement(GstElement* pElement, IBaseFilter** ppFilter) = 0;

 protected:
  ~IKvFilterGraph() = default;
};
