/*
 * Defines a GStreamer sink element that passes each buffer it renders to another filter's
 * IMemInputPin as an IMediaSample. It mirrors caps, flushing, end of stream and state changes onto
 * that filter's pin and filter. The instance holds a CBridge, made by CreateBridgeSink and deleted
 * at finalize, and the class callbacks reach it through BridgeOf. A caps change that alters the
 * type rides only on the next sample.
 */
#include "platform/dshow/graph/BridgeSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

#include "platform/com/Com.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/graph/CapsMediaType.h"
#include "platform/dshow/graph/MediaSample.h"

namespace {

// What the sink knows of the other filter and of the connection.
class CBridge {
 public:
  CBridge(IPin* pPin, IMemInputPin* pInput, IMediaFilter* pFilter, const AM_MEDIA_TYPE& mt)
      : m_pPin(pPin), m_pInput(pInput), m_pFilter(pFilter) {
    CopyMediaType(&m_mt, &mt);
  }
  ~CBridge() {
    FreeMediaType(m_mt);
    DeleteMediaType(m_pmtPending);
  }
  CBridge(const CBridge&) = delete;
  CBridge& operator=(const CBridge&) = delete;

  GstCapsRef AllowedCaps() {
    std::lock_guard lock(m_mutex);
    // A shallow copy: its format pointer is cleared before conversion, and m_mt's block is neither
    // changed nor freed.
    AM_MEDIA_TYPE mt = m_mt;
    mt.formattype = GUID_NULL;  // any size of the connected format
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    return CapsFromMediaType(mt);
  }

  bool Accepts(GstCaps* pCaps) {
    AM_MEDIA_TYPE mt;
    MediaTypeFromStructure(gst_caps_get_structure(pCaps, 0), "video", &mt);
    const HRESULT hr = m_pPin->QueryAccept(&mt);
    FreeMediaType(mt);
    // E_NOTIMPL counts as acceptance, so a pin without QueryAccept takes any caps.
    return hr == S_OK || hr == E_NOTIMPL;
  }

  bool SetCaps(GstCaps* pCaps) {
    AM_MEDIA_TYPE mt;
    MediaTypeFromStructure(gst_caps_get_structure(pCaps, 0), "video", &mt);
    std::lock_guard lock(m_mutex);
    // Raw video info is kept for the samples; for caps that are not raw video, samples are created
    // without it.
    m_bVideo = gst_video_info_from_caps(&m_videoInfo, pCaps);
    // Only a changed type is queued, and a queued type not yet sent is replaced by the newer one.
    if (!MediaTypesEqual(mt, m_mt)) {
      DeleteMediaType(m_pmtPending);
      m_pmtPending = CreateMediaType(&mt);
      FreeMediaType(m_mt);
      CopyMediaType(&m_mt, &mt);
    }
    FreeMediaType(mt);
    return true;
  }

  GstFlowReturn Render(GstBaseSink* pSink, GstBuffer* pBuffer) {
    CComPtr<IMediaSample> pSample;
    {
      std::lock_guard lock(m_mutex);
      // The pending type goes with this sample and is then cleared, so only the first sample after
      // a change carries it.
      HRESULT hr = CMediaSample::Create(pBuffer, m_bVideo ? &m_videoInfo : nullptr, pSink->segment, m_pmtPending,
                                        &pSample);
      if (FAILED(hr)) return GST_FLOW_ERROR;
      DeleteMediaType(m_pmtPending);
      m_pmtPending = nullptr;
    }
    // Receive runs outside the lock, so the other filter's processing never holds up SetCaps or
    // GetCaps.
    const HRESULT hr = m_pInput->Receive(pSample);
    if (hr == S_OK) return GST_FLOW_OK;
    // A success other than S_OK, such as S_FALSE, stops the flow as flushing without posting an
    // error.
    if (SUCCEEDED(hr)) return GST_FLOW_FLUSHING;
    GST_ELEMENT_ERROR(pSink, STREAM, FAILED, ("the renderer refused a sample"), ("Receive: 0x%08x", unsigned(hr)));
    return GST_FLOW_ERROR;
  }

  void BeginFlush() { m_pPin->BeginFlush(); }
  void EndFlush() { m_pPin->EndFlush(); }
  void EndOfStream() { m_pPin->EndOfStream(); }
  void Pause() { m_pFilter->Pause(); }
  void Run() { m_pFilter->Run(0); }
  void Stop() { m_pFilter->Stop(); }

 private:
  CComPtr<IPin> m_pPin;
  CComPtr<IMemInputPin> m_pInput;
  CComPtr<IMediaFilter> m_pFilter;
  std::mutex m_mutex;
  AM_MEDIA_TYPE m_mt{};
  AM_MEDIA_TYPE* m_pmtPending = nullptr;
  GstVideoInfo m_videoInfo{};
  bool m_bVideo = false;
};

// GstBaseSink comes first, so a pointer to the instance is also a pointer to this struct, which
// BridgeOf relies on.
struct KvBridgeSink {
  GstBaseSink parent;
  CBridge* pBridge;
};
struct KvBridgeSinkClass {
  GstBaseSinkClass parent_class;
};

GstBaseSinkClass* g_pParentClass = nullptr;

CBridge& BridgeOf(gpointer p) { return *reinterpret_cast<KvBridgeSink*>(p)->pBridge; }

GstCaps* GetCaps(GstBaseSink* pSink, GstCaps* pFilter) {
  GstCapsRef caps = BridgeOf(pSink).AllowedCaps();
  if (!pFilter) return caps.release();
  // The caller's filter caps come first, so the result keeps their order of preference.
  return gst_caps_intersect_full(pFilter, caps.get(), GST_CAPS_INTERSECT_FIRST);
}

gboolean SetCaps(GstBaseSink* pSink, GstCaps* pCaps) { return BridgeOf(pSink).SetCaps(pCaps); }

gboolean Query(GstBaseSink* pSink, GstQuery* pQuery) {
  if (GST_QUERY_TYPE(pQuery) == GST_QUERY_ACCEPT_CAPS) {
    GstCaps* pCaps = nullptr;
    gst_query_parse_accept_caps(pQuery, &pCaps);
    // Empty or absent caps are refused without asking the other pin.
    gst_query_set_accept_caps_result(pQuery, pCaps && !gst_caps_is_empty(pCaps) && BridgeOf(pSink).Accepts(pCaps));
    return TRUE;
  }
  return g_pParentClass->query(pSink, pQuery);
}

GstFlowReturn Render(GstBaseSink* pSink, GstBuffer* pBuffer) { return BridgeOf(pSink).Render(pSink, pBuffer); }

// The base sink calls this when it must stop waiting, so a flush is begun on the other pin to
// release a Receive in progress; UnlockStop ends the flush.
gboolean Unlock(GstBaseSink* pSink) {
  BridgeOf(pSink).BeginFlush();
  return TRUE;
}

gboolean UnlockStop(GstBaseSink* pSink) {
  BridgeOf(pSink).EndFlush();
  return TRUE;
}

gboolean Event(GstBaseSink* pSink, GstEvent* pEvent) {
  // The other pin learns of the end of stream before the base class handles the event.
  if (GST_EVENT_TYPE(pEvent) == GST_EVENT_EOS) BridgeOf(pSink).EndOfStream();
  return g_pParentClass->event(pSink, pEvent);
}

GstStateChangeReturn ChangeState(GstElement* pElement, GstStateChange transition) {
  CBridge& bridge = BridgeOf(pElement);
  // Going up, the other filter changes state before this element does, and going down, after it,
  // so it is paused or running whenever this element renders into it.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) bridge.Pause();
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) bridge.Run();
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(g_pParentClass)->change_state(pElement, transition);
  if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) bridge.Pause();
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) bridge.Stop();
  return ret;
}

void Finalize(GObject* pObject) {
  delete reinterpret_cast<KvBridgeSink*>(pObject)->pBridge;
  G_OBJECT_CLASS(g_pParentClass)->finalize(pObject);
}

void ClassInit(gpointer pClass, gpointer) {
  g_pParentClass = static_cast<GstBaseSinkClass*>(g_type_class_peek_parent(pClass));
  G_OBJECT_CLASS(pClass)->finalize = &Finalize;
  auto* pElementClass = GST_ELEMENT_CLASS(pClass);
  pElementClass->change_state = &ChangeState;
  gst_element_class_set_static_metadata(pElementClass, "DirectShow pin bridge", "Sink",
                                        "Hands buffers to the input pin of a DirectShow filter", "KVThumbnailIconsGen");
  static GstStaticPadTemplate sinkTemplate =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(pElementClass, &sinkTemplate);
  auto* pSinkClass = static_cast<GstBaseSinkClass*>(pClass);
  pSinkClass->get_caps = &GetCaps;
  pSinkClass->set_caps = &SetCaps;
  pSinkClass->query = &Query;
  pSinkClass->render = &Render;
  pSinkClass->unlock = &Unlock;
  pSinkClass->unlock_stop = &UnlockStop;
  pSinkClass->event = &Event;
}

GType BridgeSinkType() {
  static const GType type = g_type_register_static_simple(GST_TYPE_BASE_SINK, "KvBridgeSink",
                                                           sizeof(KvBridgeSinkClass), &ClassInit,
                                                           sizeof(KvBridgeSink), nullptr, GTypeFlags(0));
  return type;
}

}  // namespace

GstElement* CreateBridgeSink(IPin* pForeignPin, const AM_MEDIA_TYPE& mt) {
  if (!pForeignPin) return nullptr;
  CComPtr<IMemInputPin> pInput;
  PIN_INFO info{};
  if (FAILED(pForeignPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput))) ||
      FAILED(pForeignPin->QueryPinInfo(&info)) || !info.pFilter)
    return nullptr;
  CComPtr<IMediaFilter> pFilter(info.pFilter);
  // QueryPinInfo's reference on the filter is dropped once pFilter holds the filter as its
  // IMediaFilter.
  info.pFilter->Release();
  auto* pSink = static_cast<KvBridgeSink*>(g_object_new(BridgeSinkType(), nullptr));
  pSink->pBridge = new CBridge(pForeignPin, pInput, pFilter, mt);
  // With sync off, buffers reach Render as they arrive rather than being held until their clock
  // time.
  g_object_set(pSink, "sync", FALSE, nullptr);
  return GST_ELEMENT(pSink);
}
