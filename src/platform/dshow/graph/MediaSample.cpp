/*
 * Wraps a GStreamer buffer as a read-only IMediaSample. Create builds the object, and Attach takes
 * a buffer reference and either maps the buffer or packs padded single-plane video rows into
 * m_packed. The buffer's timestamps are then converted into stream time. The getters read m_pData,
 * m_cbData and the times, and FinalRelease undoes the map, the reference and the type copy.
 */
#include "platform/dshow/graph/MediaSample.h"

#include <cstring>

#include "platform/dshow/MediaType.h"

namespace {

constexpr HRESULT VFW_S_NO_STOP_TIME = static_cast<HRESULT>(0x00040270u);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);

// Converts nanoseconds to 100-ns units: 1,000,000 ns (1 ms) becomes 10,000.
REFERENCE_TIME ToReferenceTime(GstClockTime t) { return static_cast<REFERENCE_TIME>(t / 100); }

}  // namespace

void CMediaSample::FinalRelease() {
  // The unmap comes before the unref, because the mapping belongs to the buffer still held.
  if (m_bMapped) gst_buffer_unmap(m_pBuffer, &m_map);
  if (m_pBuffer) gst_buffer_unref(m_pBuffer);
  DeleteMediaType(m_pmtNew);
}

HRESULT CMediaSample::Create(GstBuffer* pBuffer, const GstVideoInfo* pVideoInfo, const GstSegment& segment,
                             const AM_MEDIA_TYPE* pmtNew, IMediaSample** ppSample) {
  if (!pBuffer || !ppSample) return E_POINTER;
  *ppSample = nullptr;
  CComObject<CMediaSample>* p = nullptr;
  HRESULT hr = CComObject<CMediaSample>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // The holder owns the new object, so every early return below releases it.
  CComPtr<IMediaSample> holder(p);
  hr = p->Attach(pBuffer, pVideoInfo);
  if (FAILED(hr)) return hr;
  if (GST_BUFFER_PTS_IS_VALID(pBuffer)) {
    // The result is NONE when the PTS lies outside the segment, which leaves the sample without
    // times; a stop is set only from a valid start.
    p->m_start = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(pBuffer));
    if (GST_BUFFER_DURATION_IS_VALID(pBuffer) && GST_CLOCK_TIME_IS_VALID(p->m_start))
      p->m_stop = p->m_start + GST_BUFFER_DURATION(pBuffer);
  }
  if (pmtNew && !(p->m_pmtNew = CreateMediaType(pmtNew))) return E_OUTOFMEMORY;
  *ppSample = holder.Detach();
  return S_OK;
}

HRESULT CMediaSample::Attach(GstBuffer* pBuffer, const GstVideoInfo* pVideoInfo) {
  m_pBuffer = gst_buffer_ref(pBuffer);
  if (pVideoInfo && GST_VIDEO_INFO_N_PLANES(pVideoInfo) == 1) {
    // Tight row size: 32-bit video 100 pixels wide gives 100 * 4 = 400 bytes.
    const size_t cbRow = size_t(GST_VIDEO_INFO_WIDTH(pVideoInfo)) * GST_VIDEO_INFO_COMP_PSTRIDE(pVideoInfo, 0);
    GstVideoFrame frame;
    // Rows are copied only when the stride differs, for example 512 against 400. A tight buffer or
    // a failed frame map falls through to mapping the whole buffer.
    if (GST_VIDEO_INFO_PLANE_STRIDE(pVideoInfo, 0) != gint(cbRow) &&
        gst_video_frame_map(&frame, pVideoInfo, pBuffer, GST_MAP_READ)) {
      const size_t nRows = GST_VIDEO_INFO_HEIGHT(pVideoInfo);
      const auto* pSrc = static_cast<const BYTE*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
      const size_t cbStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
      m_packed.resize(cbRow * nRows);
      // Each row copies cbRow bytes from offset y * cbStride, dropping the padding at the end of
      // each source row.
      for (size_t y = 0; y < nRows; ++y) std::memcpy(&m_packed[y * cbRow], pSrc + y * cbStride, cbRow);
      gst_video_frame_unmap(&frame);
      m_pData = m_packed.data();
      m_cbData = m_packed.size();
      return S_OK;
    }
  }
  // On failure the buffer reference taken above is still released, by FinalRelease.
  if (!gst_buffer_map(pBuffer, &m_map, GST_MAP_READ)) return E_FAIL;
  m_bMapped = true;
  m_pData = m_map.data;
  m_cbData = m_map.size;
  return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_pData;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!GST_CLOCK_TIME_IS_VALID(m_start)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = ToReferenceTime(m_start);
  if (!GST_CLOCK_TIME_IS_VALID(m_stop)) {
    *pTimeEnd = *pTimeStart + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = ToReferenceTime(m_stop);
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() {
  // A buffer without the delta-unit flag can be decoded alone, so it counts as a sync point.
  return GST_BUFFER_FLAG_IS_SET(m_pBuffer, GST_BUFFER_FLAG_DELTA_UNIT) ? S_FALSE : S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() {
  return GST_BUFFER_FLAG_IS_SET(m_pBuffer, GST_BUFFER_FLAG_DISCONT) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  if (!m_pmtNew) return S_FALSE;
  *ppMediaType = CreateMediaType(m_pmtNew);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}
