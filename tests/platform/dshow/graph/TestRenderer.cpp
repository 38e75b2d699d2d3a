/*
 * Implements the test renderer, one COM object that is the filter, its single input pin and that
 * pin's IMemInputPin. Everything it records is kept behind m_mutex: the connection and its media
 * type, the samples, the state calls, the end-of-stream count, the name and the injected Receive
 * failure. This lets a streaming thread call Receive while the test thread reads Samples or waits
 * in WaitForSamples. Receive notifies m_arrived after each append, which is what wakes
 * WaitForSamples. Each record takes its size and aspect from the connection type or from a type
 * attached to a later sample.
 */
#include "TestRenderer.h"

#include <chrono>
#include <cstring>

#include "platform/dshow/graph/InterfaceEnum.h"
#include "platform/dshow/graph/MediaTypeEnum.h"

namespace {

// The cbFormat check makes sure pbFormat is large enough before Receive reads it as a
// VIDEOINFOHEADER2.
bool IsRgb32Video(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_RGB32 && mt.formattype == FORMAT_VideoInfo2 &&
         mt.cbFormat >= sizeof(VIDEOINFOHEADER2);
}

}  // namespace

CComPtr<CComObject<CTestRenderer>> CTestRenderer::Create() {
  CComObject<CTestRenderer>* p = nullptr;
  CComObject<CTestRenderer>::CreateInstance(&p);
  return CComPtr<CComObject<CTestRenderer>>(p);
}

bool CTestRenderer::WaitForSamples(size_t n, int msTimeout) {
  std::unique_lock lock(m_mutex);
  // The predicate is checked at the start and on each wakeup, so samples that arrived before the
  // call also count. The result is false only if fewer than n have arrived when the time runs out.
  return m_arrived.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return m_samples.size() >= n; });
}

// Returns a copy taken under the lock, so the caller can index it while Receive keeps appending.
std::vector<ReceivedSample> CTestRenderer::Samples() {
  std::lock_guard lock(m_mutex);
  return m_samples;
}

AM_MEDIA_TYPE CTestRenderer::ConnectionType() {
  std::lock_guard lock(m_mutex);
  AM_MEDIA_TYPE mt{};
  CopyMediaType(&mt, &m_mt);
  return mt;
}

std::vector<int> CTestRenderer::StateCalls() {
  std::lock_guard lock(m_mutex);
  return m_states;
}

int CTestRenderer::EndOfStreams() {
  std::lock_guard lock(m_mutex);
  return m_nEndOfStreams;
}

// Stop, Pause and Run all come here. The code is appended in call order and also becomes the state
// that GetState reports.
HRESULT CTestRenderer::Record(int nState) {
  std::lock_guard lock(m_mutex);
  m_states.push_back(nState);
  m_nState = nState;
  return S_OK;
}

HRESULT CTestRenderer::GetClassID(CLSID* p) {
  *p = GUID_NULL;
  return S_OK;
}

HRESULT CTestRenderer::GetState(DWORD, FILTER_STATE* State) {
  std::lock_guard lock(m_mutex);
  *State = FILTER_STATE(m_nState);
  return S_OK;
}

HRESULT CTestRenderer::EnumPins(IEnumPins** ppEnum) {
  return CInterfaceEnum<IEnumPins, IPin>::Create({CComPtr<IPin>(this)}, ppEnum);
}

HRESULT CTestRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (std::wstring_view(Id) != L"In") return VFW_E_NOT_FOUND;
  *ppPin = this;
  // The object itself is the pin. The AddRef goes through IBaseFilter because the object inherits
  // several interfaces, which makes a plain AddRef ambiguous.
  static_cast<IBaseFilter*>(this)->AddRef();
  return S_OK;
}

HRESULT CTestRenderer::QueryFilterInfo(FILTER_INFO* pInfo) {
  std::memset(pInfo, 0, sizeof *pInfo);
  std::lock_guard lock(m_mutex);
  // The memset plus a copy limit of MAX_FILTER_NAME - 1 keep the name terminated even when it is
  // truncated.
  std::wcsncpy(pInfo->achName, m_strName.c_str(), MAX_FILTER_NAME - 1);
  return S_OK;
}

HRESULT CTestRenderer::JoinFilterGraph(IFilterGraph*, LPCWSTR pName) {
  std::lock_guard lock(m_mutex);
  m_strName = pName ? pName : L"";
  return S_OK;
}

HRESULT CTestRenderer::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  // The type is rejected before the lock is taken. A second connection without a Disconnect is
  // refused with VFW_E_ALREADY_CONNECTED.
  if (!IsRgb32Video(*pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::lock_guard lock(m_mutex);
  if (m_pConnector) return VFW_E_ALREADY_CONNECTED;
  m_pConnector = pConnector;
  // m_mt may still hold a type from an earlier connection or sample, so it is freed before the
  // copy.
  FreeMediaType(m_mt);
  CopyMediaType(&m_mt, pmt);
  return S_OK;
}

HRESULT CTestRenderer::Disconnect() {
  std::lock_guard lock(m_mutex);
  if (!m_pConnector) return S_FALSE;
  m_pConnector.Release();
  return S_OK;
}

HRESULT CTestRenderer::ConnectedTo(IPin** ppPin) {
  std::lock_guard lock(m_mutex);
  *ppPin = nullptr;
  if (!m_pConnector) return VFW_E_NOT_CONNECTED;
  return m_pConnector.CopyTo(ppPin);
}

HRESULT CTestRenderer::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  std::lock_guard lock(m_mutex);
  if (!m_pConnector) return VFW_E_NOT_CONNECTED;
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CTestRenderer::QueryPinInfo(PIN_INFO* pInfo) {
  std::memset(pInfo, 0, sizeof *pInfo);
  pInfo->pFilter = static_cast<IBaseFilter*>(this);
  static_cast<IBaseFilter*>(this)->AddRef();
  pInfo->dir = PINDIR_INPUT;
  std::wcscpy(pInfo->achName, L"In");
  return S_OK;
}

HRESULT CTestRenderer::QueryDirection(PIN_DIRECTION* pPinDir) {
  *pPinDir = PINDIR_INPUT;
  return S_OK;
}

HRESULT CTestRenderer::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  // Looser than ReceiveConnection: only the major type and subtype are checked, not the format
  // block.
  return pmt && pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_RGB32 ? S_OK : S_FALSE;
}

HRESULT CTestRenderer::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB32;
  // Offers a single type with no format block, so the connecting pin has to supply the
  // VIDEOINFOHEADER2 itself.
  return CMediaTypeEnum::Create({CreateMediaType(&mt)}, ppEnum);
}

HRESULT CTestRenderer::EndOfStream() {
  std::lock_guard lock(m_mutex);
  ++m_nEndOfStreams;
  return S_OK;
}

void CTestRenderer::FailReceive(HRESULT hr) {
  std::lock_guard lock(m_mutex);
  m_hrReceive = hr;
}

HRESULT CTestRenderer::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  {
    std::lock_guard lock(m_mutex);
    // An injected failure is returned before the sample is read, so nothing is recorded and the
    // upstream stream stops with that error.
    if (FAILED(m_hrReceive)) return m_hrReceive;
  }
  ReceivedSample received;
  AM_MEDIA_TYPE* pmtNew = nullptr;
  if (pSample->GetMediaType(&pmtNew) == S_OK) received.bNewType = true;
  REFERENCE_TIME rtStop = 0;
  // -1 marks a sample without times, and a cbData of -1 marks one without a data pointer.
  if (FAILED(pSample->GetTime(&received.rtStart, &rtStop))) received.rtStart = -1;
  received.cbData = pSample->GetActualDataLength();
  BYTE* pData = nullptr;
  if (FAILED(pSample->GetPointer(&pData)) || !pData) received.cbData = -1;
  // The lock is taken only after the sample has been read, so the sample's own calls run without
  // holding it.
  std::lock_guard lock(m_mutex);
  // A type attached to the sample replaces the type in force, so this sample and later ones take
  // their size from it. DeleteMediaType frees the copy that GetMediaType returned.
  if (pmtNew) {
    FreeMediaType(m_mt);
    CopyMediaType(&m_mt, pmtNew);
    DeleteMediaType(pmtNew);
  }
  // If the type in force is not RGB32 with a VIDEOINFOHEADER2, width, height and aspect stay 0.
  if (IsRgb32Video(m_mt)) {
    const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER2*>(m_mt.pbFormat);
    received.lWidth = pvih->bmiHeader.biWidth;
    // A negative biHeight means top-down rows; the absolute value gives the same height either
    // way.
    received.lHeight = std::abs(pvih->bmiHeader.biHeight);
    received.dwAspectX = pvih->dwPictAspectRatioX;
    received.dwAspectY = pvih->dwPictAspectRatioY;
  }
  m_samples.push_back(received);
  m_arrived.notify_all();
  return S_OK;
}
