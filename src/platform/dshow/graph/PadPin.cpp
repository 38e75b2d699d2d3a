/*
 * Implements a DirectShow pin over one GStreamer pad of an element filter. A pin's connection
 * lives in one of two places: a pin of another filter set through SetForeignPeer, which is kept
 * under m_mutex along with a copy of its media type, or the pad's own GStreamer link. ConnectedTo,
 * ConnectionMediaType and Disconnect look at the foreign peer first and fall back to the pad only
 * when there is none. Connect hands the work to the graph's ConnectDirect, and media types are
 * translated to and from the pad's caps.
 */
#include "platform/dshow/graph/PadPin.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/graph/CapsMediaType.h"
#include "platform/dshow/graph/ElementFilter.h"
#include "platform/dshow/graph/MediaTypeEnum.h"
#include "platform/system/TextConversion.h"

CPadPin::CPadPin(CElementFilter& filter, GstPad* pPad, std::wstring strName)
    : m_filter(filter), m_pad(ShareGst(pPad)), m_strName(std::move(strName)) {}

// Frees what the stored media type of a foreign connection still holds.
CPadPin::~CPadPin() { FreeMediaType(m_mtForeign); }

HRESULT CPadPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPin)
    *ppv = static_cast<IPin*>(this);
  else if (riid == IID_IKvPadPin)
    *ppv = static_cast<IKvPadPin*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The count returned is the filter's, so a held pin keeps its whole filter alive.
ULONG CPadPin::AddRef() { return m_filter.AddRefFilter(); }
ULONG CPadPin::Release() { return m_filter.ReleaseFilter(); }

PIN_DIRECTION CPadPin::Direction() const {
  return GST_PAD_DIRECTION(m_pad.get()) == GST_PAD_SRC ? PINDIR_OUTPUT : PINDIR_INPUT;
}

HRESULT CPadPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CComPtr<IFilterGraph> pGraph = m_filter.Graph();
  if (!pGraph) return VFW_E_NOT_FOUND;
  return pGraph->ConnectDirect(this, pReceivePin, pmt);
}

HRESULT CPadPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE*) {
  // Pins of other filters connect to element pins only through the graph.
  return pConnector ? VFW_E_TYPE_NOT_ACCEPTED : E_POINTER;
}

// A foreign connection is dropped without touching the pad, even if the pad is also linked.
HRESULT CPadPin::Disconnect() {
  {
    std::lock_guard lock(m_mutex);
    if (m_pForeignPeer) {
      m_pForeignPeer.Release();
      FreeMediaType(m_mtForeign);
      return S_OK;
    }
  }
  // No GStreamer peer means nothing to undo, reported as S_FALSE rather than an error.
  GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(m_pad.get()));
  if (!peer) return S_FALSE;
  // gst_pad_unlink takes the source pad first, so the order depends on which side this pin is.
  if (Direction() == PINDIR_OUTPUT)
    gst_pad_unlink(m_pad.get(), peer.get());
  else
    gst_pad_unlink(peer.get(), m_pad.get());
  return S_OK;
}

// A new peer always frees the old type; the type is copied only when both peer and type are given,
// so a null peer clears the connection.
void CPadPin::SetForeignPeer(IPin* pPeer, const AM_MEDIA_TYPE* pmt) {
  std::lock_guard lock(m_mutex);
  m_pForeignPeer = pPeer;
  FreeMediaType(m_mtForeign);
  if (pPeer && pmt) CopyMediaType(&m_mtForeign, pmt);
}

// Walks from the peer pad to its element, then to the filter the graph holds for that element,
// then to that filter's pin for the pad; a failure at any step reads as not connected.
HRESULT CPadPin::GStreamerPeer(IPin** ppPin) const {
  GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(m_pad.get()));
  if (!peer) return VFW_E_NOT_CONNECTED;
  GstRef<GstElement> peerElement = AdoptGst(gst_pad_get_parent_element(peer.get()));
  CComPtr<IKvFilterGraph> pGraph = m_filter.KvGraph();
  CComPtr<IBaseFilter> pPeerFilter;
  if (!peerElement || !pGraph || FAILED(pGraph->FilterOfElement(peerElement.get(), &pPeerFilter)))
    return VFW_E_NOT_CONNECTED;
  CComPtr<IKvElementFilter> pElementFilter;
  if (FAILED(pPeerFilter.QueryInterface(&pElementFilter))) return VFW_E_NOT_CONNECTED;
  return pElementFilter->PinOfPad(peer.get(), ppPin);
}

HRESULT CPadPin::ConnectedTo(IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  {
    std::lock_guard lock(m_mutex);
    // A foreign peer takes precedence over any GStreamer link.
    if (m_pForeignPeer) return m_pForeignPeer.CopyTo(ppPin);
  }
  return GStreamerPeer(ppPin);
}

// Negotiated caps first; when asked, falls back to the caps the pad could take.
GstCapsRef CPadPin::PadCaps(bool bQueryWhenUnset) const {
  GstCapsRef caps = CurrentCaps(m_pad.get());
  if (!caps && bQueryWhenUnset) caps = AdoptCaps(gst_pad_query_caps(m_pad.get(), nullptr));
  return caps;
}

HRESULT CPadPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  // Zeroed first, so on any failure the caller has no format block to free.
  std::memset(pmt, 0, sizeof *pmt);
  {
    std::lock_guard lock(m_mutex);
    if (m_pForeignPeer) return CopyMediaType(pmt, &m_mtForeign);
  }
  if (!gst_pad_is_linked(m_pad.get())) return VFW_E_NOT_CONNECTED;
  GstCapsRef caps = PadCaps(false);
  const std::string strPad = Utf8FromWide(m_strName);
  // Only the first caps structure is used; unset or empty caps pass null instead.
  return MediaTypeFromStructure(caps && gst_caps_get_size(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr,
                                strPad, pmt);
}

HRESULT CPadPin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  std::memset(pInfo, 0, sizeof *pInfo);
  pInfo->pFilter = m_filter.Filter();
  pInfo->pFilter->AddRef();
  pInfo->dir = Direction();
  // Keeps room for the terminator: with a MAX_PIN_NAME of 128, a 200-character name keeps 127
  // characters.
  const size_t n = std::min<size_t>(m_strName.size(), MAX_PIN_NAME - 1);
  std::copy_n(m_strName.c_str(), n, pInfo->achName);
  pInfo->achName[n] = 0;
  return S_OK;
}

HRESULT CPadPin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = Direction();
  return S_OK;
}

HRESULT CPadPin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  // Byte count includes the terminating null; the caller frees the string with CoTaskMemFree.
  const size_t cb = (m_strName.size() + 1) * sizeof(wchar_t);
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
  if (!*Id) return E_OUTOFMEMORY;
  std::memcpy(*Id, m_strName.c_str(), cb);
  return S_OK;
}

HRESULT CPadPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  GstCapsRef caps = CapsFromMediaType(*pmt);
  // ANY caps get S_FALSE without asking the pad.
  if (gst_caps_is_any(caps.get())) return S_FALSE;
  return gst_pad_query_accept_caps(m_pad.get(), caps.get()) ? S_OK : S_FALSE;
}

HRESULT CPadPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // Queries when unset, so an unconnected pin still lists the types its pad could take.
  GstCapsRef caps = PadCaps(true);
  return CMediaTypeEnum::Create(MediaTypesFromCaps(caps.get(), Utf8FromWide(m_strName)), ppEnum);
}
