/*
 * FinalConstruct builds a bin of videoconvert, then videoflip, then a capsfilter, and exposes them
 * through ghost pads named sink and src. It keeps the capsfilter so it can be reconfigured later.
 * ClearOutputFormats and AddOutputFormat edit the format list under the object's lock, and each
 * time ApplyFormats rewrites the capsfilter's caps from that list.
 */
#include "family/TarnFilters/TarnColorspaceConverter.h"

#include "platform/dshow/graph/GStreamerRuntime.h"

namespace {

void AddGhost(GstElement* pBin, GstElement* pElement, const char* pszPad) {
  GstPad* pPad = gst_element_get_static_pad(pElement, pszPad);
  // The ghost pad holds its own reference to the target, so the reference from
  // gst_element_get_static_pad is dropped.
  gst_element_add_pad(pBin, gst_ghost_pad_new(pszPad, pPad));
  gst_object_unref(pPad);
}

}  // namespace

HRESULT CTarnColorspaceConverter::FinalConstruct() {
  if (FAILED(EnsureGStreamer())) return E_FAIL;
  GstElement* pFlip = gst_element_factory_make("videoflip", nullptr);
  GstElement* pConvert = gst_element_factory_make("videoconvert", nullptr);
  m_pCapsFilter = gst_element_factory_make("capsfilter", nullptr);
  // If any element cannot be made, the ones that were made are released and the class reports that
  // it is not registered.
  if (!pFlip || !pConvert || !m_pCapsFilter) {
    for (GstElement* p : {pFlip, pConvert, m_pCapsFilter})
      if (p) gst_object_unref(p);
    return REGDB_E_CLASSNOTREG;
  }
  // With "auto", videoflip rotates the picture by the stream's orientation tag.
  gst_util_set_object_arg(G_OBJECT(pFlip), "video-direction", "auto");
  GstElement* pBin = gst_bin_new(nullptr);
  // videoflip takes few formats: the conversion comes first.
  gst_bin_add_many(GST_BIN(pBin), pConvert, pFlip, m_pCapsFilter, nullptr);
  gst_element_link_many(pConvert, pFlip, m_pCapsFilter, nullptr);
  AddGhost(pBin, pConvert, "sink");
  AddGhost(pBin, m_pCapsFilter, "src");
  return SetElement(pBin, CLSID_TarnColorspaceConverter);
}

void CTarnColorspaceConverter::ApplyFormats() {
  // Each format becomes one video/x-raw structure; after a single AddOutputFormat the caps are
  // video/x-raw with format BGRx. An empty list is replaced below by ANY caps, which let every
  // format through.
  GstCaps* pCaps = gst_caps_new_empty();
  for (const std::string& strFormat : m_formats)
    gst_caps_append_structure(pCaps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, strFormat.c_str(), nullptr));
  if (m_formats.empty()) {
    gst_caps_unref(pCaps);
    pCaps = gst_caps_new_any();
  }
  g_object_set(m_pCapsFilter, "caps", pCaps, nullptr);
  // The capsfilter keeps its own reference to the caps, so ours is released.
  gst_caps_unref(pCaps);
}

HRESULT CTarnColorspaceConverter::ClearOutputFormats() {
  std::lock_guard lock(*this);
  m_formats.clear();
  ApplyFormats();
  return S_OK;
}

HRESULT CTarnColorspaceConverter::AddOutputFormat(LONG lFormat) {
  // Only RGB32 is accepted, and it maps to BGRx; each call appends, so two calls leave two
  // identical structures.
  if (lFormat != TARN_CSC_OUTPUT_RGB32) return E_INVALIDARG;
  std::lock_guard lock(*this);
  m_formats.push_back("BGRx");
  ApplyFormats();
  return S_OK;
}
