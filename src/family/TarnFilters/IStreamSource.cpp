/*
 * Registers a GstBaseSrc subclass whose instances each own a CStreamReader. The base class calls
 * Start, GetSize, IsSeekable and Create, and all of them go to that reader. The reader seeks the
 * shared IStream to the requested offset and reads into a new buffer while holding a mutex. The
 * stream must be set with SetIStreamSourceStream before the element starts; otherwise Start fails
 * with an element error.
 */
#include "family/TarnFilters/IStreamSource.h"

#include <gst/base/gstbasesrc.h>

#include <mutex>

#include "platform/com/ComPtr.h"

namespace {

class CStreamReader {
 public:
  void SetStream(IStream* pStream) {
    std::lock_guard lock(m_mutex);
    m_pStream = pStream;
  }

  // Fails when no stream is set or Stat fails; Start uses this as its check that the source can
  // open.
  bool Size(guint64* pcbSize) {
    std::lock_guard lock(m_mutex);
    STATSTG stat{};
    if (!m_pStream || FAILED(m_pStream->Stat(&stat, STATFLAG_NONAME))) return false;
    *pcbSize = stat.cbSize.QuadPart;
    return true;
  }

  GstFlowReturn Read(guint64 offset, guint cb, GstBuffer** ppBuffer) {
    std::lock_guard lock(m_mutex);
    if (!m_pStream) return GST_FLOW_ERROR;
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(offset);
    if (FAILED(m_pStream->Seek(move, STREAM_SEEK_SET, nullptr))) return GST_FLOW_ERROR;
    // Allocated at the full requested size, then shrunk to the number of bytes actually read.
    GstBuffer* pBuffer = gst_buffer_new_allocate(nullptr, cb, nullptr);
    GstMapInfo map;
    gst_buffer_map(pBuffer, &map, GST_MAP_WRITE);
    ULONG cbRead = 0;
    const HRESULT hr = m_pStream->Read(map.data, cb, &cbRead);
    gst_buffer_unmap(pBuffer, &map);
    // Zero bytes without an error means end of stream, for example an offset at or past the
    // stream's size.
    if (FAILED(hr) || cbRead == 0) {
      gst_buffer_unref(pBuffer);
      return FAILED(hr) ? GST_FLOW_ERROR : GST_FLOW_EOS;
    }
    gst_buffer_set_size(pBuffer, cbRead);
    // Marks the byte range the buffer covers: offset 4096 with 1000 bytes read gives 4096 to 5096.
    GST_BUFFER_OFFSET(pBuffer) = offset;
    GST_BUFFER_OFFSET_END(pBuffer) = offset + cbRead;
    *ppBuffer = pBuffer;
    return GST_FLOW_OK;
  }

 private:
  std::mutex m_mutex;
  CComPtr<IStream> m_pStream;
};

struct KvIStreamSrc {
  GstBaseSrc parent;
  CStreamReader* pReader;
};
struct KvIStreamSrcClass {
  GstBaseSrcClass parent_class;
};

// Set in ClassInit so that Finalize can chain to the parent's finalize.
GObjectClass* g_pParentClass = nullptr;

// The cast holds because GstBaseSrc is the first member of KvIStreamSrc, so the element's address
// is the struct's address.
CStreamReader& ReaderOf(gpointer p) { return *reinterpret_cast<KvIStreamSrc*>(p)->pReader; }

gboolean Start(GstBaseSrc* pSrc) {
  guint64 cb = 0;
  if (ReaderOf(pSrc).Size(&cb)) return TRUE;
  GST_ELEMENT_ERROR(pSrc, RESOURCE, OPEN_READ, ("no stream to read"), (nullptr));
  return FALSE;
}

gboolean GetSize(GstBaseSrc* pSrc, guint64* pSize) { return ReaderOf(pSrc).Size(pSize); }

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

GstFlowReturn Create(GstBaseSrc* pSrc, guint64 offset, guint cb, GstBuffer** ppBuffer) {
  return ReaderOf(pSrc).Read(offset, cb, ppBuffer);
}

void InstanceInit(GTypeInstance* pInstance, gpointer) {
  auto* pSrc = reinterpret_cast<KvIStreamSrc*>(pInstance);
  pSrc->pReader = new CStreamReader();
  // Byte format makes the offsets that Create receives byte positions in the stream.
  gst_base_src_set_format(GST_BASE_SRC(pSrc), GST_FORMAT_BYTES);
}

void Finalize(GObject* pObject) {
  // The reader, and with it its stream reference, is freed before the parent's finalize runs.
  delete reinterpret_cast<KvIStreamSrc*>(pObject)->pReader;
  g_pParentClass->finalize(pObject);
}

void ClassInit(gpointer pClass, gpointer) {
  g_pParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(pClass));
  G_OBJECT_CLASS(pClass)->finalize = &Finalize;
  auto* pElementClass = GST_ELEMENT_CLASS(pClass);
  gst_element_class_set_static_metadata(pElementClass, "IStream source", "Source/File",
                                        "Reads a stream of the component", "KVThumbnailIconsGen");
  static GstStaticPadTemplate srcTemplate =
      GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(pElementClass, &srcTemplate);
  auto* pSrcClass = static_cast<GstBaseSrcClass*>(pClass);
  pSrcClass->start = &Start;
  pSrcClass->get_size = &GetSize;
  pSrcClass->is_seekable = &IsSeekable;
  pSrcClass->create = &Create;
}

GType IStreamSourceType() {
  // The function-local static registers the type only once, on the first call.
  static const GType type =
      g_type_register_static_simple(GST_TYPE_BASE_SRC, "KvIStreamSrc", sizeof(KvIStreamSrcClass), &ClassInit,
                                    sizeof(KvIStreamSrc), &InstanceInit, GTypeFlags(0));
  return type;
}

}  // namespace

GstElement* CreateIStreamSource() { return GST_ELEMENT(g_object_new(IStreamSourceType(), nullptr)); }

// pSource must come from CreateIStreamSource, since ReaderOf assumes that layout.
void SetIStreamSourceStream(GstElement* pSource, IStream* pStream) { ReaderOf(pSource).SetStream(pStream); }
