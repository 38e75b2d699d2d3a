/*
 * Builds the reader as a bin in which filesrc feeds asfdemux, and shows each demuxer pad as a
 * ghost pad of the same name on the bin. Load sets the file location and then has the owning graph
 * prepare the outputs, waiting at most kSplitterParseTimeoutMs, so the pins exist once it
 * succeeds.
 */
#include "platform/dshow/graph/AsfReaderFilter.h"

#include <cstring>

#include "platform/dshow/graph/NamedElementFilter.h"
#include "platform/system/TextConversion.h"

HRESULT CAsfReaderFilter::FinalConstruct() {
  GstElement* pBin = gst_bin_new(nullptr);
  m_pFileSrc = gst_element_factory_make("filesrc", nullptr);
  GstElement* pDemux = gst_element_factory_make("asfdemux", nullptr);
  // If either element cannot be made, the class is reported as not registered, after the elements
  // that were made are unreferenced.
  if (!m_pFileSrc || !pDemux) {
    if (m_pFileSrc) gst_object_unref(m_pFileSrc);
    if (pDemux) gst_object_unref(pDemux);
    gst_object_unref(pBin);
    return REGDB_E_CLASSNOTREG;
  }
  gst_bin_add_many(GST_BIN(pBin), m_pFileSrc, pDemux, nullptr);
  gst_element_link(m_pFileSrc, pDemux);
  g_signal_connect(pDemux, "pad-added", G_CALLBACK(&OnDemuxPadAdded), pBin);
  g_signal_connect(pDemux, "no-more-pads", G_CALLBACK(&OnDemuxNoMorePads), pBin);
  // The bin's pads are complete only after no-more-pads, which OnDemuxNoMorePads passes on from
  // the demuxer to the bin.
  SetAwaitNoMorePads(true);
  return SetElement(pBin, CLSID_WMAsfReader);
}

// Each pad of the demuxer shows on the bin under its own name.
void CAsfReaderFilter::OnDemuxPadAdded(GstElement*, GstPad* pPad, gpointer pBin) {
  GCharRef name(gst_pad_get_name(pPad));
  GstPad* pGhost = gst_ghost_pad_new(name.get(), pPad);
  gst_pad_set_active(pGhost, TRUE);
  gst_element_add_pad(GST_ELEMENT(pBin), pGhost);
}

void CAsfReaderFilter::OnDemuxNoMorePads(GstElement*, gpointer pBin) { gst_element_no_more_pads(GST_ELEMENT(pBin)); }

HRESULT CAsfReaderFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  // A file can be loaded once; any later Load fails.
  if (!m_strFile.empty()) return E_UNEXPECTED;
  CComPtr<IKvFilterGraph> pGraph = KvGraph();
  if (!pGraph) return VFW_E_NOT_FOUND;  // the reader parses inside its graph
  m_strFile = pszFileName;
  g_object_set(m_pFileSrc, "location", Utf8FromWide(m_strFile).c_str(), nullptr);
  HRESULT hr = pGraph->PrepareOutputs(this, kSplitterParseTimeoutMs);
  // On failure the bin is sent back to READY.
  if (FAILED(hr)) gst_element_set_state(Element(), GST_STATE_READY);
  return hr;
}

HRESULT CAsfReaderFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  if (pmt) std::memset(pmt, 0, sizeof *pmt);
  // Counts the terminating null, so an empty name still copies one character.
  const size_t cb = (m_strFile.size() + 1) * sizeof(wchar_t);
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::memcpy(*ppszFileName, m_strFile.c_str(), cb);
  return S_OK;
}
